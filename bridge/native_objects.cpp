#include "bridge/native_objects.h"

#include <cstdint>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge/jni_support.h"

namespace tarvex {
namespace {

std::shared_ptr<BoundStream> Find(JNIEnv* env, jobject object, jfieldID field) {
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, field));
  return NativeObjects().Find(handle);
}

// Closes and destroys the stream; its result. A client call still running on another thread
// (blocked on the pipe, say) is ended by interrupting the stream rather than waited for.
HRESULT CloseBound(BoundStream& bound, bool abandoned) {
  // The entry is out of the table: a call that counts from now on waits for this lock and
  // then finds the stream gone, so no call is missed here.
  if (abandoned || bound.calls.load() > 0) bound.stream->Interrupt();
  std::unique_lock<std::shared_mutex> alone(bound.use);
  bound.stream->ClientClose();
  const HRESULT result = bound.stream->Result();
  bound.stream.reset();
  return result;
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
  if (!field) return kHrGenFailure;
  const auto handle = static_cast<uint32_t>(env->GetIntField(object, *field));
  std::shared_ptr<BoundStream> bound = NativeObjects().Remove(handle);
  if (!bound) return kHrGenFailure;
  const HRESULT result = CloseBound(*bound, false);
  env->SetIntField(object, *field, 0);
  return result;
}

void CloseNativeObject(JNIEnv* env, jobject self) {
  GuardNative(env, kIOException, [&] {
    const HRESULT hr = DetachNativeObject(env, self);
    if (Failed(hr)) ThrowHResult(env, kIOException, hr);
  });
}

void AbandonNativeObject(uint32_t handle) {
  std::shared_ptr<BoundStream> bound = NativeObjects().Remove(handle);
  if (bound) (void)CloseBound(*bound, true);
}

size_t AbandonAllNativeObjects(std::chrono::milliseconds bound) {
  std::vector<std::shared_ptr<BoundStream>> all = NativeObjects().RemoveAll();
  // Interrupt is for any thread: calls still in flight end, so the holds below come soon.
  for (const auto& entry : all) entry->stream->Interrupt();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  size_t running = 0;
  for (const auto& entry : all) {
    std::lock_guard<std::shared_mutex> alone(entry->use);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!entry->stream->AwaitWorkerEnd(std::max(left, std::chrono::milliseconds(0)))) {
      // Still in a library call: releasing the stream would pull its memory from under it.
      (void)entry->stream.release();
      ++running;
      continue;
    }
    entry->stream->ClientClose();
    entry->stream.reset();
  }
  return running;
}

}  // namespace tarvex
