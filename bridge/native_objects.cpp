#include "bridge/native_objects.h"

#include <cstdint>
#include <optional>

#include "bridge/jni_support.h"

namespace tarvex {
namespace {

std::shared_ptr<BoundStream> Find(JNIEnv* env, jobject object, jfieldID field) {
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, field));
  return NativeObjects().Find(handle);
}

}  // namespace

HandleTable<BoundStream>& NativeObjects() {
  // Never destroyed: a stream still open when the process exits is not torn down under a
  // worker that may still run.
  static auto* table = new HandleTable<BoundStream>();
  return *table;
}

std::shared_ptr<BoundStream> FindBound(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return nullptr;
  return Find(env, object, *field);
}

namespace internal {

bool IsBoundOrUnbindable(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return true;
  // Any number counts as a binding, live or not: it is never overwritten (a detach on
  // another thread may not have cleared it yet).
  return env->GetIntField(object, *field) != 0;
}

bool Bind(JNIEnv* env, jobject object, const std::shared_ptr<BoundStream>& bound) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return false;
  const uint32_t handle = NativeObjects().Insert(bound);
  if (handle == 0) return false;
  env->SetIntField(object, *field, static_cast<jint>(handle));
  return true;
}

}  // namespace internal

HRESULT DetachNativeObject(JNIEnv* env, jobject object) {
  const std::optional<jfieldID> field = NativeObjectField(env, object);
  if (!field) return kGenFailure;
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, *field));
  std::shared_ptr<BoundStream> bound = NativeObjects().Remove(handle);
  if (!bound) return kGenFailure;
  HRESULT result;
  {
    std::unique_lock<std::shared_mutex> alone(bound->use);
    bound->stream->ClientClose();
    result = bound->stream->Result();
    bound->stream.reset();
  }
  env->SetIntField(object, *field, 0);
  return result;
}

}  // namespace tarvex
