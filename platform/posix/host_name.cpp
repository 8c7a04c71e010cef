#include <unistd.h>

#include <climits>
#include <string>

#include "platform/path_rules.h"

namespace tarvex {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

}  // namespace tarvex
