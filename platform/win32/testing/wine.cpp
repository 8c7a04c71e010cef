/*
 * Looks in the loaded ntdll.dll for wine_get_version, an export that Windows' own lacks.
 */
#include "platform/win32/testing/wine.h"

#include "platform/win32/windows_api.h"

namespace tarvex::win32 {

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tarvex::win32
