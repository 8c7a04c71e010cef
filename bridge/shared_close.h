// The one `close` of both stream classes: detach, and throw an IOException for a negative
// result (0x8007001F when nothing is bound).
#pragma once

#include <jni.h>

namespace tarvex {

void CloseNativeObject(JNIEnv* env, jobject self);

}  // namespace tarvex
