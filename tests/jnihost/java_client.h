// The Java side over the native methods, as the Java classes and their callers use them:
// thin wrappers that make the Java objects and take the thrown exception off the thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/jnihost/native_methods.h"
#include "tests/jnihost/vm.h"

namespace jnihost {

// Each wrapper makes the Java objects a call needs through the Vm, finds the bound native method
// by class and method name, and runs it on the client's one thread with CallNative. Where a native
// method may throw, the wrapper then takes the pending exception off the thread, so the next call
// starts with none, and hands it back as a Thrown beside or instead of the result. A stream object
// is made first, opened, used and then closed, and ReadAll joins the reading and closing into one
// step.
class JavaClient {
 public:
  JavaClient(const NativeLibrary& library, Thread& thread) : library_(library), thread_(thread) {}

  Thread& thread() { return thread_; }
  Vm& vm() { return Vm::Get(); }

  // ExchangeVirtualFileInputStream.
  Object* NewInputStream() { return vm().NewInstance(kInputStreamClass); }
  Thrown Open(Object* in, const std::string& server, const std::string& component, int32_t flags) {
    Object* s = vm().NewString(Wide(server));
    Object* c = vm().NewString(Wide(component));
    CallNative<void>(thread_, M(kInputStreamClass, "open"), in, s, c, flags);
    return vm().TakePending(thread_);
  }
  // The native result is stored before the exception is taken, and both go back to the caller. The
  // number means something only when *thrown is empty.
  int32_t Read(Object* in, Thrown* thrown) {
    const int32_t r = CallNative<int32_t>(thread_, M(kInputStreamClass, "read"), in);
    *thrown = vm().TakePending(thread_);
    return r;
  }
  int32_t ReadBytes(Object* in, Object* array, int32_t off, int32_t len, Thrown* thrown) {
    const int32_t r =
        CallNative<int32_t>(thread_, M(kInputStreamClass, "readBytes"), in, array, off, len);
    *thrown = vm().TakePending(thread_);
    return r;
  }
  int64_t Skip(Object* in, int64_t n, Thrown* thrown) {
    const int64_t r = CallNative<int64_t>(thread_, M(kInputStreamClass, "skip"), in, n);
    *thrown = vm().TakePending(thread_);
    return r;
  }
  // There is no Thrown here: an exception raised by this call would stay pending on the thread.
  int32_t Available(Object* in) {
    return CallNative<int32_t>(thread_, M(kInputStreamClass, "available"), in);
  }
  Thrown CloseInput(Object* in) {
    CallNative<void>(thread_, M(kInputStreamClass, "close"), in);
    return vm().TakePending(thread_);
  }
  // A static native method gets its class object where an instance method gets the stream, hence
  // the mirror as the first argument.
  void ShutdownExchange() {
    CallNative<void>(thread_, M(kInputStreamClass, "ShutdownExchange"),
                     vm().FindClass(kInputStreamClass)->mirror);
  }

  // ExchangeVirtualFileOutputStream.
  Object* NewOutputStream() { return vm().NewInstance(kOutputStreamClass); }
  Thrown OpenOutput(Object* out, const std::string& server) {
    CallNative<void>(thread_, M(kOutputStreamClass, "open"), out, vm().NewString(Wide(server)));
    return vm().TakePending(thread_);
  }
  Thrown Write(Object* out, int32_t b) {
    CallNative<void>(thread_, M(kOutputStreamClass, "write"), out, b);
    return vm().TakePending(thread_);
  }
  Thrown WriteBytes(Object* out, Object* array, int32_t off, int32_t len) {
    CallNative<void>(thread_, M(kOutputStreamClass, "writeBytes"), out, array, off, len);
    return vm().TakePending(thread_);
  }
  Thrown CloseOutput(Object* out) {
    CallNative<void>(thread_, M(kOutputStreamClass, "close"), out);
    return vm().TakePending(thread_);
  }

  // DroppedStreams.abandon, as the Cleaner's action runs it for a stream gone unclosed.
  void Abandon(int32_t handle) {
    CallNative<void>(thread_, M(kDroppedStreamsClass, "abandon"),
                     vm().FindClass(kDroppedStreamsClass)->mirror, handle);
  }

  // ExchangeVirtualEnum.getInstances: the names, or none (null) with *thrown set or not.
  std::vector<std::string> GetInstances(const std::string& server, bool* isNull, Thrown* thrown) {
    // A null array and an empty one both give an empty vector; only *isNull tells them apart.
    Object* array = CallNative<Object*>(thread_, M(kEnumClass, "getInstances"),
                                        vm().FindClass(kEnumClass)->mirror,
                                        vm().NewString(Wide(server)));
    *thrown = vm().TakePending(thread_);
    *isNull = array == nullptr;
    std::vector<std::string> names;
    if (array != nullptr) {
      // A null element becomes the text "<null>", so the count and order of the names match the
      // array.
      for (Object* element : array->elements)
        names.push_back(element ? Narrow(element->chars) : "<null>");
    }
    return names;
  }

  // A Java client's backup: the stream read to -1 in pieces of `piece` bytes through one
  // byte[], then closed. `sink` takes each piece.
  template <typename Sink>
  Thrown ReadAll(Object* in, int32_t piece, Sink&& sink) {
    // The same array serves each round, so the sink must use or copy its bytes before it returns.
    Object* buffer = vm().NewByteArray(static_cast<size_t>(piece));
    for (;;) {
      Thrown thrown;
      const int32_t n = ReadBytes(in, buffer, 0, piece, &thrown);
      // The read's exception is the one reported; whatever the close throws after it is dropped,
      // though the close still runs.
      if (thrown) {
        (void)CloseInput(in);
        return thrown;
      }
      // Only a negative count ends the loop. If the reads give 4096, 904 and -1, the sink sees two
      // pieces; a count of 0 would reach it as an empty piece.
      if (n < 0) break;
      sink(reinterpret_cast<const uint8_t*>(buffer->bytes.data()), static_cast<size_t>(n));
    }
    return CloseInput(in);
  }

 private:
  const BoundMethod& M(const char* className, const char* name) const {
    return library_.Find(className, name);
  }

  // Both are held by reference, so the library and the thread must outlive the client.
  const NativeLibrary& library_;
  Thread& thread_;
};

}  // namespace jnihost
