#include <windows.h>
#include "platform/win32/windows_api.h"
