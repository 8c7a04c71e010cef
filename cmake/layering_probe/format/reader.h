#pragma once
#  include <jni.h>
#include <sys/types.h>
#include "format/little_endian.h"
#include "platform/byte_stream.h"
#include "platform/win32/windows_api.h"
#include "streams/pipe_stream.h"
#include "reader_parts.h"
