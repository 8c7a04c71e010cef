#include <pthread.h>

#include <thread>

#include "engines/engine_choice.h"
#include "format/exchange2000_layout.h"
#include "platform/hresult.h"
#include "platform/testing/fake_os.h"
#include "streams/worker.h"
