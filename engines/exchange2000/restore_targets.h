// Where a restore writes the files that the library leaves to the program: a drive path
// goes through the server's administrative share, and a log file lands in the directory
// that the restore environment names (its name checked first by format/log_file_name.h).
#pragma once

#include <cstddef>
#include <string>

#include "platform/hresult.h"

namespace tarvex::exchange2000 {

// A formatted target must fit this many UTF-16 units with its terminator.
inline constexpr size_t kPathBufferUnits = 1024;

// The part of a stored log path that a target appends: from its last backslash on, that
// backslash included, or all of it when it has none.
const char16_t* LogFileTail(const char16_t* storedPath);

// True when the path begins with a drive letter and its colon.
bool HasDriveLetter(const char16_t* path);

// "\\SERVER\X$rest" for a drive path "X:rest". 0x800700CE when it does not fit
// kPathBufferUnits with its terminator (the target is still handed out, for the log line),
// 0x8007000E without memory.
[[nodiscard]] HRESULT FormatAdministrativeSharePath(
    const char16_t* server, const char16_t* drivePath, std::u16string* target);

// "\\SERVER\X$rest" + LogFileTail(storedLogPath) for the environment's log path "X:rest";
// no separator is added between the two. The same failures as above; the caller has
// checked that the log path has a drive letter.
[[nodiscard]] HRESULT FormatLogTarget(const char16_t* server, const char16_t* logPath,
                                      const char16_t* storedLogPath, std::u16string* target);

}  // namespace tarvex::exchange2000
