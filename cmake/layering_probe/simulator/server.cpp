#include <nlohmann/json.hpp>
#include <sys/file.h>
#include "engines/exchange55/exchange55_component_names.h"
#include "platform/ese_api.h"
#include "platform/posix/reg_file.h"
#include "simulator/server.h"
