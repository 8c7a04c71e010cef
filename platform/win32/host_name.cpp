#include <string>

#include "platform/path_rules.h"
#include "platform/win32/windows_api.h"

namespace tarvex {

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return "localhost";
  return std::string(name, size);
}

}  // namespace tarvex
