#include <unistd.h>

#include "bridge/jni_support.h"
#include "simulator/testing/sim_fixture.h"
