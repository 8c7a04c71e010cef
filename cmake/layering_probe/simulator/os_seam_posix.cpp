#include <unistd.h>
#include "simulator/os_seam.h"
