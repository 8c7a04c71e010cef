// The DLL's native methods as a 32-bit JVM finds and calls them: loaded with LoadLibrary,
// looked up with GetProcAddress under the names HotSpot tries (the stdcall-decorated
// `_Java_..._m@N` first, then the plain name, each short, then long with the signature), and
// called through function types declared here as stdcall, with the stack pointer compared
// before and after every call: an entry point of another convention moves it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/jnihost/vm.h"

#if defined(JNIHOST_ENTRY_CDECL)
// The deliberately wrong build: it must fail the run.
#define JNIHOST_ENTRY __attribute__((cdecl))
#else
#define JNIHOST_ENTRY __attribute__((stdcall))
#endif

namespace jnihost {

struct NativeMethod {
  const char* className;  // JNI form, '/' between the parts
  const char* name;
  const char* descriptor;
  bool isStatic;
};

// Every native method of the Java classes over Tarvex.dll: one line each.
inline constexpr NativeMethod kNativeMethods[] = {
    {kInputStreamClass, "open", "(Ljava/lang/String;Ljava/lang/String;I)V", false},
    {kInputStreamClass, "read", "()I", false},
    {kInputStreamClass, "readBytes", "([BII)I", false},
    {kInputStreamClass, "skip", "(J)J", false},
    {kInputStreamClass, "available", "()I", false},
    {kInputStreamClass, "close", "()V", false},
    {kInputStreamClass, "ShutdownExchange", "()V", true},
    {kOutputStreamClass, "open", "(Ljava/lang/String;)V", false},
    {kOutputStreamClass, "write", "(I)V", false},
    {kOutputStreamClass, "writeBytes", "([BII)V", false},
    {kOutputStreamClass, "close", "()V", false},
    {kEnumClass, "getInstances", "(Ljava/lang/String;)[Ljava/lang/String;", true},
    {kVerifierClass, "check", "([B)V", false},
    {kDroppedStreamsClass, "abandon", "(I)V", true},
};

struct BoundMethod {
  const NativeMethod* method = nullptr;
  void* address = nullptr;
  std::string exportName;  // the name it was found under
  int argumentWords = 0;   // JNIEnv, this or class, the parameters (long: two)
};

class NativeLibrary {
 public:
  // Loads the DLL, runs JNI_OnLoad if it has one, and binds every native method; false (with
  // the reasons printed) when the DLL cannot be loaded or lacks a method.
  bool Load(const std::wstring& path);
  // Runs JNI_OnUnload if the DLL has one, as the JVM does when the class loader goes.
  void Unload();
  const BoundMethod& Find(const char* className, const char* name) const;
  const std::vector<BoundMethod>& methods() const { return methods_; }

 private:
  void* Lookup(const std::string& pureName, const std::string& longName, int words,
               std::string* found) const;
  HMODULE module_ = nullptr;
  std::vector<BoundMethod> methods_;
};

// Entry-point calls made so far.
uint64_t EntryPointCalls();

namespace internal {

void CountCall();
void CheckStack(const BoundMethod& method, intptr_t moved);
// Opens the native method's frame on `thread` (16 local references, as the JVM guarantees)
// and closes it after the call, with the checks of what the call left behind.
void EnterNative(Thread& thread, const BoundMethod& method);
void LeaveNative(Thread& thread, const BoundMethod& method);
Ref Argument(Thread& thread, Object* object);
Object* ResultObject(Thread& thread, Ref ref, const BoundMethod& method);

// The call itself, away from everything else, with the stack pointer read right before and
// right after it.
template <typename R, typename... A>
__attribute__((noinline)) R StackCheckedCall(intptr_t* moved, R(JNIHOST_ENTRY* function)(A...),
                                             A... args) {
  uintptr_t before = 0;
  uintptr_t after = 0;
  __asm__ __volatile__("movl %%esp, %0" : "=r"(before) : : "memory");
  if constexpr (std::is_void_v<R>) {
    function(args...);
    __asm__ __volatile__("movl %%esp, %0" : "=r"(after) : : "memory");
    *moved = static_cast<intptr_t>(after - before);
  } else {
    R result = function(args...);
    __asm__ __volatile__("movl %%esp, %0" : "=r"(after) : : "memory");
    *moved = static_cast<intptr_t>(after - before);
    return result;
  }
}

inline Ref Pass(Thread& thread, Object* object) { return Argument(thread, object); }
inline int32_t Pass(Thread&, int32_t value) { return value; }
inline int64_t Pass(Thread&, int64_t value) { return value; }

template <typename T>
using JniType = std::conditional_t<std::is_same_v<T, Object*>, Ref, T>;

template <typename T>
constexpr int Words() {
  return sizeof(T) > 4 ? 2 : 1;
}

}  // namespace internal

// Calls `method` on the current Java thread as the JVM does: `self` is the object (or, for a
// static method, the class's mirror). R is void, int32_t, int64_t or Object*. An exception the
// method throws is left pending on the thread (Vm::TakePending).
template <typename R, typename... A>
R CallNative(Thread& thread, const BoundMethod& method, Object* self, A... args) {
  using namespace internal;
  using Result = JniType<R>;
  using Function = Result(JNIHOST_ENTRY*)(Env*, Ref, JniType<A>...);
  if (2 + (0 + ... + Words<A>()) != method.argumentWords) {
    Vm::Get().CheckFailed(method.method->name, "the host calls it with the wrong arguments");
    ::ExitProcess(5);
  }
  CountCall();
  EnterNative(thread, method);
  const Ref selfRef = Argument(thread, self);
  auto function = reinterpret_cast<Function>(method.address);
  intptr_t moved = 0;
  if constexpr (std::is_void_v<R>) {
    StackCheckedCall<void, Env*, Ref, JniType<A>...>(&moved, function, &thread.env, selfRef,
                                                     Pass(thread, args)...);
    CheckStack(method, moved);
    LeaveNative(thread, method);
  } else {
    Result result = StackCheckedCall<Result, Env*, Ref, JniType<A>...>(
        &moved, function, &thread.env, selfRef, Pass(thread, args)...);
    CheckStack(method, moved);
    if constexpr (std::is_same_v<R, Object*>) {
      Object* object = ResultObject(thread, result, method);
      LeaveNative(thread, method);
      return object;
    } else {
      LeaveNative(thread, method);
      return result;
    }
  }
}

}  // namespace jnihost
