// The Win32 backend: the real calls. Each group of calls lives in its own file (pipes,
// threads, events, files, registry, privileges, libraries, messages); this class only
// gathers them. Paths go to Windows as they are; libraries are loaded as library_search.h says.
#pragma once

#include "platform/os.h"

namespace tarvex::win32 {

class Win32Os : public Os {
 public:
  TARVEX_OS_OVERRIDES
};

}  // namespace tarvex::win32
