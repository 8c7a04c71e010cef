// Log file names come from a stored stream, which is outside input: an Exchange 2000 restore
// appends a stored log path's own name to its log directory, so that name must name a file
// in one directory. The restore and the offline check share this rule.
#pragma once

namespace tarvex {

// The stored path's own name: the text after its last backslash, or all of it.
const char16_t* LogFileOwnName(const char16_t* storedPath);

// False when the own name is empty, "." or "..", or holds '/' or ':'.
bool IsAcceptableLogFileName(const char16_t* storedPath);

}  // namespace tarvex
