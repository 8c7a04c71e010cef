// The parts of a file name as a backup stored it, and what an Exchange 5.5 restore reads
// from them: whether the file is a transaction log, and its log number.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/hresult.h"

namespace tarvex::exchange55 {

// Windows keeps each part of a split path to this many units; a longer part is refused
// rather than cut into another name.
inline constexpr size_t kMaxNamePartUnits = 255;

struct StoredNameParts {
  std::u16string_view drive;      // "X:" or empty
  std::u16string_view directory;  // up to and including the last '\' or '/'
  std::u16string_view fileName;   // up to the last '.' after the directory
  std::u16string_view extension;  // from that '.' on, or empty
};

// Splits `name` whole: no part is cut, so callers can refuse what would not fit.
StoredNameParts SplitStoredName(std::u16string_view name);

// "EDB" + anything, extension ".LOG", both without regard to case.
bool IsLogFileName(const StoredNameParts& parts);

// What follows "EDB" in a log's file name, read as strtoul reads base 16: leading white
// space, a sign and a 0x prefix are taken, reading stops at the first non-digit, no digit
// gives 0, a value past 32 bits gives 0xFFFFFFFF.
uint32_t ParseLogNumber(std::u16string_view fileName);

// The directory that a restore registers as the backup's log directory: without its drive
// and without one trailing '\'.
std::u16string_view BackupLogDirectoryOf(const StoredNameParts& parts);

// A part of a stored name that is used must fit a part of a Windows path: 0x800700CE.
[[nodiscard]] HRESULT CheckPartLength(std::u16string_view part);

// The name and extension under which a log file is placed in the log directory must be a
// file of its own there (format/log_file_name.h): else 0x8007007B.
[[nodiscard]] HRESULT CheckPlacedFileName(const StoredNameParts& parts);

}  // namespace tarvex::exchange55
