#include <dlfcn.h>
#include "platform/posix/posix_os.h"
