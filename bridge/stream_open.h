// The shared end of both streams' open: bind a new stream to its Java object, start it, and
// throw what the Java side expects when either step fails.
#pragma once

#include <jni.h>

#include <string>
#include <utility>

#include "bridge/dropped_streams.h"
#include "bridge/jni_support.h"
#include "bridge/native_objects.h"
#include "platform/hresult.h"

namespace tarvex {

// What an open ends with. Thrown only once the Java strings it read are released.
struct OpenOutcome {
  const char* failure = nullptr;  // a fixed text, before any start
  HRESULT startResult = kSOk;
  std::string message;  // the start's failure text, when it has one
};

// Binds the stream that `make` creates to `self` and runs `start` on it. A failed start
// leaves nothing bound; the close logs the worker's result.
template <typename Stream, typename Make, typename Start>
void BindAndStart(JNIEnv* env, jobject self, Make&& make, Start&& start, OpenOutcome* outcome) {
  auto stream = AttachNativeObject<Stream>(env, self, std::forward<Make>(make));
  if (!stream) {
    outcome->failure = "Failed to create backup object";
    return;
  }
  outcome->startResult = start(*stream);
  stream.Release();
  if (Failed(outcome->startResult)) {
    outcome->message = StartFailureText(outcome->startResult);
    (void)DetachNativeObject(env, self);
  } else {
    WatchForDrop(env, self);
  }
}

inline void ThrowOpenOutcome(JNIEnv* env, const OpenOutcome& outcome) {
  if (outcome.failure != nullptr) {
    ThrowJavaException(env, kFileNotFoundException, outcome.failure);
  } else if (!outcome.message.empty()) {
    ThrowJavaException(env, kFileNotFoundException, outcome.message.c_str());
  } else if (Failed(outcome.startResult)) {
    ThrowHResult(env, kFileNotFoundException, outcome.startResult);
  }
}

}  // namespace tarvex
