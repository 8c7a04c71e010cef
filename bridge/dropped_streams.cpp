// Native side of lumbra.backup.client.io.DroppedStreams, and JNI_OnUnload.
#include "bridge/dropped_streams.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "bridge/jni_support.h"
#include "bridge/native_objects.h"

namespace tarvex {

void WatchForDrop(JNIEnv* env, jobject object) noexcept {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return;
  const jint handle = env->GetIntField(object, *field);
  jclass watcher = env->FindClass("lumbra/backup/client/io/DroppedStreams");
  if (watcher == nullptr) {
    env->ExceptionClear();
    return;
  }
  jmethodID watch = env->GetStaticMethodID(watcher, "watch", "(Ljava/lang/Object;I)V");
  if (watch == nullptr) {
    env->ExceptionClear();
  } else {
    env->CallStaticVoidMethod(watcher, watch, object, handle);
    // Without memory for the watch the stream still works; it is only not cleaned up.
    if (env->ExceptionCheck()) env->ExceptionClear();
  }
  env->DeleteLocalRef(watcher);
}

}  // namespace tarvex

using namespace tarvex;

extern "C" {

// The Cleaner's action: the stream of a Java object that is gone. Runs on the Cleaner's
// thread and may wait for its worker's library call in flight.
JNIEXPORT void JNICALL Java_lumbra_backup_client_io_DroppedStreams_abandon(JNIEnv*, jclass,
                                                                           jint handle) {
  try {
    AbandonNativeObject(static_cast<uint32_t>(handle));
  } catch (...) {
    // Nothing to throw to: the Cleaner ignores what its actions throw.
  }
}

// A library must not go while its workers run: each stream is aborted and joined, within a
// bound that a hung library call cannot stretch.
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
  try {
    (void)AbandonAllNativeObjects(std::chrono::seconds(5));
  } catch (...) {
  }
}

}  // extern "C"
