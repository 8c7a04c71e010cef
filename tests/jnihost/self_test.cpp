// The host's own checks must be able to fail: native methods of the host's own, each making
// one mistake (or none), called as the DLL's are; each must give exactly the failed checks
// expected of it.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "tests/jnihost/jni_table.h"
#include "tests/jnihost/scenarios.h"

// On 32-bit x86 a stdcall function removes its own arguments from the stack, so table calls and
// native entries must both carry this attribute or the stack pointer ends up wrong.
#define JNIHOST_CALL __attribute__((stdcall))

namespace jnihost {

namespace {

// A JNI call as native code makes it, through the table.
template <typename R, typename... A>
R Jni(Env* env, int slot, A... args) {
  using Function = R(JNIHOST_CALL*)(Env*, A...);
  // The signature is deduced from the arguments as written and is not checked against the slot's
  // real parameters: a string literal arrives as const char*, 3 as int. Callers have to pass types
  // of the right width.
  return reinterpret_cast<Function>(env->functions[slot])(env, args...);
}

Ref FindString(Env* env) { return Jni<Ref>(env, kSlot_FindClass, "java/lang/String"); }

// FindClass comes before ThrowNew because JNI does not permit it with an exception pending. That
// leaves GetObjectClass as the one call that breaks the rule.
void JNIHOST_CALL CallWhilePending(Env* env, Ref self) {
  Ref type = Jni<Ref>(env, kSlot_FindClass, "java/io/IOException");
  Jni<int32_t>(env, kSlot_ThrowNew, type, "thrown");
  Jni<void>(env, kSlot_DeleteLocalRef, type);     // allowed while pending
  (void)Jni<uint8_t>(env, kSlot_ExceptionCheck);  // allowed
  Jni<Ref>(env, kSlot_GetObjectClass, self);      // not allowed
  Jni<void>(env, kSlot_ExceptionClear);
}

// `chars` holds the same text as the string, but Unpin looks blocks up by address, so equal
// content does not count as obtained.
void JNIHOST_CALL ReleaseNotObtained(Env* env, Ref) {
  const char16_t chars[] = u"abc";
  Ref string = Jni<Ref>(env, kSlot_NewString, chars, 3);
  Jni<void>(env, kSlot_ReleaseStringChars, string, chars);
}

void JNIHOST_CALL RegionOutside(Env* env, Ref) {
  Ref array = Jni<Ref>(env, kSlot_NewByteArray, 4);
  int8_t buffer[8];
  // Elements 2 to 5 are asked of an array of 4, so the last two lie outside. The buffer has room
  // for them, which leaves the range as the one mistake.
  Jni<void>(env, kSlot_GetByteArrayRegion, array, 2, 4, buffer);
  Jni<void>(env, kSlot_ExceptionClear);
}

void JNIHOST_CALL UseAfterDelete(Env* env, Ref self) {
  Ref type = Jni<Ref>(env, kSlot_GetObjectClass, self);
  Jni<void>(env, kSlot_DeleteLocalRef, type);
  Jni<const void*>(env, kSlot_GetFieldID, type, "_nativeObjectPtr", "I");
}

// JNI guarantees room for 16 local references in a native call. The 17th goes over, and NewLocal
// reports that once per frame.
void JNIHOST_CALL SeventeenLive(Env* env, Ref) {
  for (int i = 0; i < 17; ++i) FindString(env);
}

void JNIHOST_CALL SeventeenWithCapacity(Env* env, Ref) {
  Jni<int32_t>(env, kSlot_EnsureLocalCapacity, 20);
  for (int i = 0; i < 17; ++i) FindString(env);
}

// The pushed frame has its own limit and live count, so the 17 do not weigh on the call's own
// frame.
void JNIHOST_CALL SeventeenInAFrame(Env* env, Ref) {
  Jni<int32_t>(env, kSlot_PushLocalFrame, 20);
  for (int i = 0; i < 17; ++i) FindString(env);
  Jni<Ref>(env, kSlot_PopLocalFrame, nullptr);
}

// The live count rises to 1 and falls back to 0 in each round; the limit is on live references,
// not on those created.
void JNIHOST_CALL SeventeenDeleted(Env* env, Ref) {
  for (int i = 0; i < 17; ++i) Jni<void>(env, kSlot_DeleteLocalRef, FindString(env));
}

// The lambda uses the Env of the thread that created it, which is the mistake. Joining here makes
// sure the failed check is counted before RunSelfTest reads the total.
void JNIHOST_CALL OtherThread(Env* env, Ref) {
  std::thread([env] { Jni<int32_t>(env, kSlot_GetVersion); }).join();
}

void JNIHOST_CALL NotReleased(Env* env, Ref) {
  const char16_t chars[] = u"abc";
  Ref string = Jni<Ref>(env, kSlot_NewString, chars, 3);
  Jni<const char16_t*>(env, kSlot_GetStringChars, string, nullptr);
}

// Carries a reference value from KeepLocal to UseKept, so those two cases must stay in that order.
// By the second call the frame that owned it has ended.
Ref kept = nullptr;
void JNIHOST_CALL KeepLocal(Env* env, Ref) { kept = FindString(env); }
void JNIHOST_CALL UseKept(Env* env, Ref) { Jni<Ref>(env, kSlot_NewGlobalRef, kept); }

// Adds 1 to a field that NewInstance set to 0. RunSelfTest expects exactly 1 at the end, so this
// case must run once.
void JNIHOST_CALL Correct(Env* env, Ref self) {
  Ref type = Jni<Ref>(env, kSlot_GetObjectClass, self);
  const void* field = Jni<const void*>(env, kSlot_GetFieldID, type, "_nativeObjectPtr", "I");
  Jni<void>(env, kSlot_SetIntField, self, field,
            Jni<int32_t>(env, kSlot_GetIntField, self, field) + 1);
  Jni<void>(env, kSlot_DeleteLocalRef, type);
}

// CallStaticVoidMethodV as jni.h's C++ wrapper calls it.
void StaticVoidV(Env* env, Ref type, const void* method, ...) {
  va_list args;
  va_start(args, method);
  Jni<void>(env, kSlot_CallStaticVoidMethodV, type, method, args);
  va_end(args);
}

Ref Dropped(Env* env) { return Jni<Ref>(env, kSlot_FindClass, kDroppedStreamsClass); }
const void* WatchMethod(Env* env, Ref type) {
  return Jni<const void*>(env, kSlot_GetStaticMethodID, type, "watch", "(Ljava/lang/Object;I)V");
}

// The handles 7, 8 and 9 tell the three forms apart; RunSelfTest looks for them in this order.
void JNIHOST_CALL WatchEachForm(Env* env, Ref self) {
  Ref type = Dropped(env);
  const void* watch = WatchMethod(env, type);
  StaticVoidV(env, type, watch, self, 7);
  using Variadic = void (*)(Env*, Ref, const void*, ...);
  // A variadic function cannot be stdcall, since only the caller knows how many arguments it
  // pushed; hence a function type without JNIHOST_CALL.
  reinterpret_cast<Variadic>(env->functions[kSlot_CallStaticVoidMethod])(env, type, watch, self, 8);
  // A jvalue is an 8-byte union, so each argument fills one int64_t; on little-endian x86 the
  // reference and the int 9 sit in the low half.
  const int64_t args[2] = {static_cast<int64_t>(reinterpret_cast<uintptr_t>(self)), 9};
  Jni<void>(env, kSlot_CallStaticVoidMethodA, type, watch, static_cast<const void*>(args));
  Jni<void>(env, kSlot_DeleteLocalRef, type);
}

// `object` is a second reference to what `self` refers to, so deleting it leaves `self` usable.
// The call must record no watch, because RunSelfTest wants three in total.
void JNIHOST_CALL WatchDeletedReference(Env* env, Ref self) {
  Ref type = Dropped(env);
  Ref object = Jni<Ref>(env, kSlot_NewLocalRef, self);
  Jni<void>(env, kSlot_DeleteLocalRef, object);
  StaticVoidV(env, type, WatchMethod(env, type), object, 1);
}

// IsMethodId compares addresses without reading through them, so the address of a plain int will
// do as a wrong ID.
void JNIHOST_CALL MethodIdNeverHandedOut(Env* env, Ref self) {
  static const int notAnId = 0;
  StaticVoidV(env, Dropped(env), &notAnId, self, 1);
}

void JNIHOST_CALL NoSuchStaticMethod(Env* env, Ref) {
  // A lookup that fails throws NoSuchMethodError; no check fails.
  (void)Jni<const void*>(env, kSlot_GetStaticMethodID, Dropped(env), "watch", "(I)V");
  if (Jni<uint8_t>(env, kSlot_ExceptionCheck)) Jni<void>(env, kSlot_ExceptionClear);
}

// Of the other convention: it leaves its arguments on the stack.
void __attribute__((cdecl)) CdeclEntry(Env*, Ref) {}

}  // namespace

// The cases share one thread and one object, and some build on earlier ones, so the order of the
// table matters. A case that fires too many checks fails just like one that fires too few.
int RunSelfTest() {
  Vm& vm = Vm::Get();
  Thread& thread = vm.AttachCurrentThread("main");
  Object* self = vm.NewInstance(kInputStreamClass);
  static const NativeMethod method{kInputStreamClass, "selfTest", "()V", false};
  struct Case {
    const char* name;
    void* function;
    int expected;
  } cases[] = {
      {"a call while an exception is pending", reinterpret_cast<void*>(&CallWhilePending), 1},
      {"release of characters never obtained", reinterpret_cast<void*>(&ReleaseNotObtained), 1},
      {"a region outside the array", reinterpret_cast<void*>(&RegionOutside), 1},
      {"a local reference used after DeleteLocalRef", reinterpret_cast<void*>(&UseAfterDelete), 1},
      {"17 local references live", reinterpret_cast<void*>(&SeventeenLive), 1},
      {"17 after EnsureLocalCapacity(20)", reinterpret_cast<void*>(&SeventeenWithCapacity), 0},
      {"17 in a PushLocalFrame(20)", reinterpret_cast<void*>(&SeventeenInAFrame), 0},
      {"17, each deleted", reinterpret_cast<void*>(&SeventeenDeleted), 0},
      {"a call on another thread", reinterpret_cast<void*>(&OtherThread), 1},
      {"characters not released at return", reinterpret_cast<void*>(&NotReleased), 1},
      {"a local reference kept across calls (made)", reinterpret_cast<void*>(&KeepLocal), 0},
      {"a local reference kept across calls (used)", reinterpret_cast<void*>(&UseKept), 1},
      {"an entry point of the cdecl convention", reinterpret_cast<void*>(&CdeclEntry), 1},
      {"correct use", reinterpret_cast<void*>(&Correct), 0},
      {"a static call in each of its three forms", reinterpret_cast<void*>(&WatchEachForm), 0},
      {"a static call with a deleted reference", reinterpret_cast<void*>(&WatchDeletedReference),
       1},
      {"a static call with a method ID never handed out",
       reinterpret_cast<void*>(&MethodIdNeverHandedOut), 1},
      {"a static method that is not there", reinterpret_cast<void*>(&NoSuchStaticMethod), 0},
  };
  int failures = 0;
  for (const Case& c : cases) {
    BoundMethod bound;
    bound.method = &method;
    bound.address = c.function;
    bound.exportName = c.name;
    bound.argumentWords = 2;
    // checkFailures keeps growing across cases and callers, so each case is judged by the
    // difference.
    const int before = vm.checkFailures;
    CallNative<void>(thread, bound, self);
    (void)vm.TakePending(thread);
    const int fired = vm.checkFailures - before;
    const bool ok = fired == c.expected;
    if (!ok) ++failures;
    std::printf("jnihost: self-test %-48s %d failed check%s (expected %d) %s\n", c.name, fired,
                fired == 1 ? "" : "s", c.expected, ok ? "ok" : "FAILED");
  }
  // Each form of the call reached DroppedStreams.watch with its arguments.
  bool watched = vm.watches.size() == 3;
  for (size_t i = 0; watched && i < 3; ++i) {
    watched = vm.watches[i].stream == self && vm.watches[i].handle == static_cast<int32_t>(7 + i);
  }
  if (!watched) {
    ++failures;
    std::printf(
        "jnihost: self-test FAILED: CallStaticVoidMethod did not reach DroppedStreams.watch\n");
  }
  if (self->ints["_nativeObjectPtr"] != 1) {
    ++failures;
    std::printf("jnihost: self-test FAILED: SetIntField did not reach the object\n");
  }
  return failures;
}

}  // namespace jnihost
