// Streams whose Java object is dropped without close, and the library's unload.
#pragma once

#include <jni.h>

namespace tarvex {

// After a successful open: has the Java side watch `object` (a java.lang.ref.Cleaner in
// DroppedStreams), so that a stream dropped unclosed is ended as an aborted one. A watch that
// cannot be set up leaves the stream as it is, open and unwatched.
void WatchForDrop(JNIEnv* env, jobject object) noexcept;

}  // namespace tarvex
