// Log file names come from a stored stream, which is outside input: an Exchange 2000 restore
// appends a stored log path's own name to its log directory, and an Exchange 5.5 restore
// places a log without an exact place there under its stored name and extension. Such a name
// must name one file of its own in that directory, as Windows reads names, so the restores
// and the offline check share these rules.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/hresult.h"

namespace tarvex {

// The stored path's own name: the text after its last backslash, or all of it.
const char16_t* LogFileOwnName(const char16_t* storedPath);

// The name that an Exchange 5.5 restore places in the log directory: what follows a drive
// "X:" and the last '\' or '/'.
std::u16string_view PlacedFileName(std::u16string_view storedName);

// False for a name that is not one file of its own in one directory: empty, "." or "..";
// holding '\', '/', ':', a control character or one of < > " | ? *; ending in a dot or a
// space (Windows drops them, so "E00.log." is E00.log); or a reserved device name, with or
// without an extension ("NUL.LOG" is the null device).
bool IsAcceptableFileName(std::u16string_view name);

// IsAcceptableFileName of the stored path's own name.
bool IsAcceptableLogFileName(const char16_t* storedPath);

// The names (or whole paths) placed so far, compared as Windows compares file names:
// without regard to case.
class FileNameSet {
 public:
  // 0x8007007B when an equal name is there already (the two would be one file),
  // 0x8007000E without memory.
  [[nodiscard]] HRESULT Add(std::u16string_view name);
  void Clear() { names_.clear(); }

 private:
  std::unordered_set<std::u16string> names_;
};

}  // namespace tarvex
