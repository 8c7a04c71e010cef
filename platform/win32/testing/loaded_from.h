// What the marking test library (marking_library.cpp) noted: the file of each copy of it
// that was loaded in this process, in load order.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace tarvex::testing {

inline std::vector<std::string> LoadedFrom() {
  char marks[8192] = {};
  const DWORD length = ::GetEnvironmentVariableA("TARVEX_LOADED_FROM", marks, sizeof marks);
  std::vector<std::string> files;
  if (length == 0 || length >= sizeof marks) return files;
  std::string all(marks, length);
  for (size_t begin = 0, end; (end = all.find(';', begin)) != std::string::npos; begin = end + 1) {
    files.push_back(all.substr(begin, end - begin));
  }
  return files;
}

inline void ForgetLoads() { ::SetEnvironmentVariableA("TARVEX_LOADED_FROM", nullptr); }

}  // namespace tarvex::testing
