// The binding of a native stream to its Java object through `_nativeObjectPtr`: the object
// is created by AttachNativeObject and destroyed by DetachNativeObject; in between the Java
// field holds its handle in the process-wide table.
#pragma once

#include <jni.h>

#include <memory>
#include <utility>

#include "bridge/handle_table.h"
#include "platform/hresult.h"
#include "streams/pipe_stream.h"

namespace tarvex {

HandleTable<PipeStream>& NativeObjects();

// The stream bound to `object`, or null: no field, field 0, a handle that is stale or not
// ours.
[[nodiscard]] std::shared_ptr<PipeStream> FindNativeObject(JNIEnv* env, jobject object);

// The bound stream if it is a T (the other stream class's handle counts as none).
template <typename T>
[[nodiscard]] std::shared_ptr<T> FindNativeObjectAs(JNIEnv* env, jobject object) {
  return std::dynamic_pointer_cast<T>(FindNativeObject(env, object));
}

// Binds a new stream made by `make` (which returns a shared_ptr<T>, or throws
// std::bad_alloc) to `object`. None when the class has no field, a stream is already bound,
// or it could not be made or stored. Never throws.
template <typename T, typename Make>
[[nodiscard]] std::shared_ptr<T> AttachNativeObject(JNIEnv* env, jobject object, Make&& make);

// Closes the bound stream (ClientClose: its worker is joined), takes its Result, destroys it
// and sets the field to 0. 0x8007001F when none is bound.
[[nodiscard]] HRESULT DetachNativeObject(JNIEnv* env, jobject object);

namespace internal {
// Stores `stream` under a new handle in `object`'s field, if nothing is bound there yet.
[[nodiscard]] bool Bind(JNIEnv* env, jobject object, std::shared_ptr<PipeStream> stream);
// Whether a live stream is bound (so that a second open must fail).
[[nodiscard]] bool IsBound(JNIEnv* env, jobject object);
}  // namespace internal

template <typename T, typename Make>
std::shared_ptr<T> AttachNativeObject(JNIEnv* env, jobject object, Make&& make) {
  if (internal::IsBound(env, object)) return nullptr;
  std::shared_ptr<T> stream;
  try {
    stream = make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!stream || !internal::Bind(env, object, stream)) return nullptr;
  return stream;
}

}  // namespace tarvex
