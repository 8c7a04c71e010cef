// errno values as the Win32 errors that Windows gives for the same failure.
#pragma once

#include <string>

#include "platform/os.h"

namespace tarvex::posix {

Win32Error Win32FromErrno(int error);

// For a failed open or stat of `hostPath` with ENOENT/ENOTDIR: a missing file (2) when its
// directory is there, else a missing path (3).
Win32Error Win32FromMissing(const std::string& hostPath);

}  // namespace tarvex::posix
