// A library that notes where it was loaded from: each load appends the file it was loaded
// from, and a ';', to the environment variable TARVEX_LOADED_FROM. Built as TVXDEP.DLL and
// copied under other names (ESEBCLI2.DLL, EDBBCLI.DLL, ...) to stand for a planted library.
#include "platform/win32/windows_api.h"

extern "C" __declspec(dllexport) int TarvexMarkingAnswer() { return 42; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char marks[8192] = {};
  DWORD length = ::GetEnvironmentVariableA("TARVEX_LOADED_FROM", marks, sizeof marks);
  if (length >= sizeof marks) length = 0;
  char self[MAX_PATH + 2] = {};
  const DWORD selfLength = ::GetModuleFileNameA(instance, self, MAX_PATH);
  if (length + selfLength + 2 < sizeof marks) {
    ::lstrcpynA(marks + length, self, static_cast<int>(selfLength + 1));
    marks[length + selfLength] = ';';
    marks[length + selfLength + 1] = '\0';
    ::SetEnvironmentVariableA("TARVEX_LOADED_FROM", marks);
  }
  return TRUE;
}
