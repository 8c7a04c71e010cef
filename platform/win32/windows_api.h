// <windows.h> for the Win32 backend, without the A/W macros that would rename the Os
// interface's own methods (CreateFile, GetFileAttributes, LoadLibrary, ...): this backend
// calls the A or W function it means by its full name.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFile
#undef CreateEvent
#undef GetFileAttributes
#undef LoadLibrary
#undef LookupPrivilegeValue
#undef FormatMessage
#undef GetComputerName
#undef RegOpenKeyEx
#undef RegQueryValueEx

#include "platform/os.h"

namespace tarvex::win32 {

// The last error of a call that has just failed. A failure that left no error behind is
// still a failure.
inline Win32Error LastFailure() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<Win32Error>(error) : win32::kGenFailure;
}

}  // namespace tarvex::win32
