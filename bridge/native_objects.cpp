#include "bridge/native_objects.h"

#include <cstdint>
#include <optional>

#include "bridge/jni_support.h"

namespace tarvex {
namespace {

std::shared_ptr<PipeStream> Find(JNIEnv* env, jobject object, jfieldID field) {
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, field));
  return NativeObjects().Find(handle);
}

}  // namespace

HandleTable<PipeStream>& NativeObjects() {
  // Never destroyed: a stream still open when the process exits is not torn down under a
  // worker that may still run.
  static auto* table = new HandleTable<PipeStream>();
  return *table;
}

std::shared_ptr<PipeStream> FindNativeObject(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return nullptr;
  return Find(env, object, *field);
}

namespace internal {

bool IsBound(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  // Without the field nothing can be bound: treat it as taken.
  if (!field) return true;
  return Find(env, object, *field) != nullptr;
}

bool Bind(JNIEnv* env, jobject object, std::shared_ptr<PipeStream> stream) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return false;
  const uint32_t handle = NativeObjects().Insert(std::move(stream));
  if (handle == 0) return false;
  env->SetIntField(object, *field, static_cast<jint>(handle));
  return true;
}

}  // namespace internal

HRESULT DetachNativeObject(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return kGenFailure;
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, *field));
  std::shared_ptr<PipeStream> stream = NativeObjects().Remove(handle);
  if (!stream) return kGenFailure;
  stream->ClientClose();
  const HRESULT result = stream->Result();
  stream.reset();
  env->SetIntField(object, *field, 0);
  return result;
}

}  // namespace tarvex
