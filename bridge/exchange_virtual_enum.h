// The listing behind ExchangeVirtualEnum.getInstances, over a chosen Os (the native method
// passes the default one).
#pragma once

#include <jni.h>

#include "platform/os.h"

namespace tarvex {

// The component names of `server` as a String[], or null: none listed, or a Java exception
// (java/io/IOException) is pending. Throws std::bad_alloc.
jobjectArray GetInstances(JNIEnv* env, Os& os, jstring server);

}  // namespace tarvex
