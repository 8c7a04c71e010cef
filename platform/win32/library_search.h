// How the Win32 backend loads a library without the current directory or PATH. A full path
// is loaded with its dependencies from its own directory (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the system has them, else LOAD_WITH_ALTERED_SEARCH_PATH,
// which every 32-bit Windows has); a bare name is tried only as a full path in the directory
// of the module holding this code (Tarvex.dll) and then in the system directory.
#pragma once

#include <string>

#include "platform/win32/windows_api.h"

namespace tarvex::win32 {

// Whether LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags here.
bool SystemHasSearchFlags();

// `path` must be fully qualified (X:\... or \\server\share\...); anything else is
// kModNotFound, since it would be looked for from the current directory. `searchFlags`
// chooses the LOAD_LIBRARY_SEARCH_* form (falling back when the system refuses it).
Win32Error LoadFullPath(const std::wstring& path, bool searchFlags, HMODULE* handle);

// The directory of the module that holds this code, without its trailing separator.
Win32Error OwnModuleDirectory(std::wstring* directory);

// A bare file name, from OwnModuleDirectory() and then the system directory.
Win32Error LoadBareName(const std::wstring& name, bool searchFlags, HMODULE* handle);

}  // namespace tarvex::win32
