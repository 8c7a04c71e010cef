// The POSIX backend: stand-ins for the Win32 calls that Tarvex makes. Each group of calls
// lives in its own file (pipes, threads, events, files, registry, privileges, libraries,
// messages); this class only gathers them.
#pragma once

#include "platform/os.h"

namespace tarvex::posix {

class PosixOs : public Os {
 public:
  TARVEX_OS_OVERRIDES
};

}  // namespace tarvex::posix
