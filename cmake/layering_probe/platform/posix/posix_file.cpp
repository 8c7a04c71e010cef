#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include "platform/os.h"
#include "platform/posix/errno_map.h"
#include "platform/win32/scoped_handle.h"
