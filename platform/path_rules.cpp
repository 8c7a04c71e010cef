#include "platform/path_rules.h"
