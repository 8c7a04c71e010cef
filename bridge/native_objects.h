// The binding of a native stream to its Java object through `_nativeObjectPtr`: the object
// is created by AttachNativeObject and destroyed by DetachNativeObject; in between the Java
// field holds its handle in the process-wide table.
//
// Java calls the methods of one object one at a time, but nothing stops a second Java thread
// from closing a stream under a read. So each client call holds the stream shared for its
// length, and the detach waits for those calls before it closes and destroys the stream:
// misuse then meets a closed stream, never a destroyed one.
#pragma once

#include <jni.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>

#include "bridge/handle_table.h"
#include "platform/hresult.h"
#include "streams/pipe_stream.h"

namespace tarvex {

// A stream as its Java object holds it.
struct BoundStream {
  explicit BoundStream(std::unique_ptr<PipeStream> s) : stream(std::move(s)) {}
  std::shared_mutex use;  // shared by client calls, taken whole by the detach
  // Client calls that hold or are about to hold `use`: a detach that sees none interrupts
  // nothing (a try_lock could fail spuriously and abort a backup read to its end).
  std::atomic<int> calls{0};
  std::unique_ptr<PipeStream> stream;  // null once detached
};

HandleTable<BoundStream>& NativeObjects();

// One client call's hold on a bound stream of class T; empty when none is bound.
template <typename T>
class StreamCall {
 public:
  StreamCall() = default;
  StreamCall(std::shared_ptr<BoundStream> bound) : bound_(std::move(bound)) {  // NOLINT
    if (!bound_) return;
    count_ = CallCount(bound_.get());
    lock_ = std::shared_lock<std::shared_mutex>(bound_->use);
    stream_ = dynamic_cast<T*>(bound_->stream.get());
  }
  StreamCall(StreamCall&&) = default;
  StreamCall& operator=(StreamCall&&) = default;

  explicit operator bool() const { return stream_ != nullptr; }
  T* operator->() const { return stream_; }
  T& operator*() const { return *stream_; }
  // Ends the hold (a detach on this thread would otherwise wait for it for ever).
  void Release() {
    stream_ = nullptr;
    if (lock_.owns_lock()) lock_.unlock();
    count_ = CallCount();
    bound_.reset();
  }

 private:
  // Counts the call in BoundStream::calls while it lives.
  class CallCount {
   public:
    CallCount() = default;
    explicit CallCount(BoundStream* bound) : bound_(bound) { bound_->calls.fetch_add(1); }
    CallCount(CallCount&& other) noexcept : bound_(std::exchange(other.bound_, nullptr)) {}
    CallCount& operator=(CallCount&& other) noexcept {
      if (this != &other) {
        Drop();
        bound_ = std::exchange(other.bound_, nullptr);
      }
      return *this;
    }
    ~CallCount() { Drop(); }

   private:
    void Drop() {
      if (bound_) bound_->calls.fetch_sub(1);
      bound_ = nullptr;
    }
    BoundStream* bound_ = nullptr;
  };

  // In this order, so that the lock goes before the count and the entry after both.
  std::shared_ptr<BoundStream> bound_;
  CallCount count_;
  std::shared_lock<std::shared_mutex> lock_;
  T* stream_ = nullptr;
};

// The bound entry of `object`, or null: no field, field 0, a handle that is stale or not
// ours.
[[nodiscard]] std::shared_ptr<BoundStream> FindBound(JNIEnv* env, jobject object);

// The bound stream if it is a T; the other stream class's handle counts as none.
template <typename T>
[[nodiscard]] StreamCall<T> FindNativeObjectAs(JNIEnv* env, jobject object) {
  return StreamCall<T>(FindBound(env, object));
}

// Binds a new stream made by `make` (a unique_ptr<T>, or std::bad_alloc) to `object`, held
// for the caller's call. Empty when the class has no field, the field is not 0 (a stream is
// bound), or it could not be made or stored.
template <typename T, typename Make>
[[nodiscard]] StreamCall<T> AttachNativeObject(JNIEnv* env, jobject object, Make&& make);

// Waits for the client calls in progress, closes the bound stream (ClientClose: its worker
// is joined), takes its Result, destroys it and sets the field to 0. 0x8007001F when none is
// bound. Not while this thread holds a StreamCall on it. A call of another thread blocked on
// the pipe is not waited for: the stream is interrupted (it ends as an aborted one).
[[nodiscard]] HRESULT DetachNativeObject(JNIEnv* env, jobject object);

// The one `close` of both stream classes: DetachNativeObject, and an IOException for a
// negative result (0x8007001F when nothing is bound).
void CloseNativeObject(JNIEnv* env, jobject self);

// A stream whose Java object was dropped unclosed: ended as an aborted one (no truncation,
// its worker joined) and released. `handle` was the object's; numbers are never handed out
// twice, so a handle already closed finds nothing, never another stream.
void AbandonNativeObject(uint32_t handle);

// Before the library goes away: every live stream is aborted, and each whose worker ends
// within `bound` (all together) is joined and released. Returns how many were left running.
size_t AbandonAllNativeObjects(std::chrono::milliseconds bound);

namespace internal {
// Stores `bound` under a new handle in `object`'s field.
[[nodiscard]] bool Bind(JNIEnv* env, jobject object, const std::shared_ptr<BoundStream>& bound);
// Whether the field holds any handle, or the class has no field (so that open must fail).
[[nodiscard]] bool IsBoundOrUnbindable(JNIEnv* env, jobject object);
}  // namespace internal

template <typename T, typename Make>
StreamCall<T> AttachNativeObject(JNIEnv* env, jobject object, Make&& make) {
  if (internal::IsBoundOrUnbindable(env, object)) return {};
  std::shared_ptr<BoundStream> bound;
  try {
    std::unique_ptr<T> stream = make();
    if (!stream) return {};
    bound = std::make_shared<BoundStream>(std::move(stream));
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Held before it is published: no detach can come between.
  StreamCall<T> call(bound);
  if (!internal::Bind(env, object, bound)) return {};
  return call;
}

}  // namespace tarvex
