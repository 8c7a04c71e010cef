#include <windows.h>
#include "platform/log.h"
#include "platform/posix/posix_os.h"
