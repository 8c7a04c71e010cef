#include <jni.h>

#include <cstdio>

#include "bridge/native.h"
#include "engines/component_list.h"
#include "engines/engine_choice.h"
#include "engines/exchange55/exchange55_backup_provider.h"
#include "format/stream_verifier.h"
#include "platform/log.h"
#include "simulator/state.h"
#include "streams/backup_input_stream.h"
