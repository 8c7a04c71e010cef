// The slots of the JNI function table (JNINativeInterface_) in their order, as a 32-bit JVM
// lays them out; the host fills the ones it implements and points the rest at a stub that
// fails the run with the name. jni_layout_check.cpp holds the order against the JDK's jni.h.
#pragma once

// Turns two ordered lists of JNI names into slot numbers, so that an index into a function table
// can be written by name. Each list is a macro taking another macro X and applying it to each name
// in turn; the enums below expand the lists, and the layout check expands them again to compare
// byte offsets. A name's position is its slot number, so inserting, dropping or swapping an entry
// renumbers those after it. The reserved entries hold no function but must stay, since they put
// GetVersion at slot 4 and DestroyJavaVM at slot 3.
#define JNIHOST_JNI_FUNCTIONS(X)   \
  X(reserved0)                     \
  X(reserved1)                     \
  X(reserved2)                     \
  X(reserved3)                     \
  X(GetVersion)                    \
  X(DefineClass)                   \
  X(FindClass)                     \
  X(FromReflectedMethod)           \
  X(FromReflectedField)            \
  X(ToReflectedMethod)             \
  X(GetSuperclass)                 \
  X(IsAssignableFrom)              \
  X(ToReflectedField)              \
  X(Throw)                         \
  X(ThrowNew)                      \
  X(ExceptionOccurred)             \
  X(ExceptionDescribe)             \
  X(ExceptionClear)                \
  X(FatalError)                    \
  X(PushLocalFrame)                \
  X(PopLocalFrame)                 \
  X(NewGlobalRef)                  \
  X(DeleteGlobalRef)               \
  X(DeleteLocalRef)                \
  X(IsSameObject)                  \
  X(NewLocalRef)                   \
  X(EnsureLocalCapacity)           \
  X(AllocObject)                   \
  X(NewObject)                     \
  X(NewObjectV)                    \
  X(NewObjectA)                    \
  X(GetObjectClass)                \
  X(IsInstanceOf)                  \
  X(GetMethodID)                   \
  X(CallObjectMethod)              \
  X(CallObjectMethodV)             \
  X(CallObjectMethodA)             \
  X(CallBooleanMethod)             \
  X(CallBooleanMethodV)            \
  X(CallBooleanMethodA)            \
  X(CallByteMethod)                \
  X(CallByteMethodV)               \
  X(CallByteMethodA)               \
  X(CallCharMethod)                \
  X(CallCharMethodV)               \
  X(CallCharMethodA)               \
  X(CallShortMethod)               \
  X(CallShortMethodV)              \
  X(CallShortMethodA)              \
  X(CallIntMethod)                 \
  X(CallIntMethodV)                \
  X(CallIntMethodA)                \
  X(CallLongMethod)                \
  X(CallLongMethodV)               \
  X(CallLongMethodA)               \
  X(CallFloatMethod)               \
  X(CallFloatMethodV)              \
  X(CallFloatMethodA)              \
  X(CallDoubleMethod)              \
  X(CallDoubleMethodV)             \
  X(CallDoubleMethodA)             \
  X(CallVoidMethod)                \
  X(CallVoidMethodV)               \
  X(CallVoidMethodA)               \
  X(CallNonvirtualObjectMethod)    \
  X(CallNonvirtualObjectMethodV)   \
  X(CallNonvirtualObjectMethodA)   \
  X(CallNonvirtualBooleanMethod)   \
  X(CallNonvirtualBooleanMethodV)  \
  X(CallNonvirtualBooleanMethodA)  \
  X(CallNonvirtualByteMethod)      \
  X(CallNonvirtualByteMethodV)     \
  X(CallNonvirtualByteMethodA)     \
  X(CallNonvirtualCharMethod)      \
  X(CallNonvirtualCharMethodV)     \
  X(CallNonvirtualCharMethodA)     \
  X(CallNonvirtualShortMethod)     \
  X(CallNonvirtualShortMethodV)    \
  X(CallNonvirtualShortMethodA)    \
  X(CallNonvirtualIntMethod)       \
  X(CallNonvirtualIntMethodV)      \
  X(CallNonvirtualIntMethodA)      \
  X(CallNonvirtualLongMethod)      \
  X(CallNonvirtualLongMethodV)     \
  X(CallNonvirtualLongMethodA)     \
  X(CallNonvirtualFloatMethod)     \
  X(CallNonvirtualFloatMethodV)    \
  X(CallNonvirtualFloatMethodA)    \
  X(CallNonvirtualDoubleMethod)    \
  X(CallNonvirtualDoubleMethodV)   \
  X(CallNonvirtualDoubleMethodA)   \
  X(CallNonvirtualVoidMethod)      \
  X(CallNonvirtualVoidMethodV)     \
  X(CallNonvirtualVoidMethodA)     \
  X(GetFieldID)                    \
  X(GetObjectField)                \
  X(GetBooleanField)               \
  X(GetByteField)                  \
  X(GetCharField)                  \
  X(GetShortField)                 \
  X(GetIntField)                   \
  X(GetLongField)                  \
  X(GetFloatField)                 \
  X(GetDoubleField)                \
  X(SetObjectField)                \
  X(SetBooleanField)               \
  X(SetByteField)                  \
  X(SetCharField)                  \
  X(SetShortField)                 \
  X(SetIntField)                   \
  X(SetLongField)                  \
  X(SetFloatField)                 \
  X(SetDoubleField)                \
  X(GetStaticMethodID)             \
  X(CallStaticObjectMethod)        \
  X(CallStaticObjectMethodV)       \
  X(CallStaticObjectMethodA)       \
  X(CallStaticBooleanMethod)       \
  X(CallStaticBooleanMethodV)      \
  X(CallStaticBooleanMethodA)      \
  X(CallStaticByteMethod)          \
  X(CallStaticByteMethodV)         \
  X(CallStaticByteMethodA)         \
  X(CallStaticCharMethod)          \
  X(CallStaticCharMethodV)         \
  X(CallStaticCharMethodA)         \
  X(CallStaticShortMethod)         \
  X(CallStaticShortMethodV)        \
  X(CallStaticShortMethodA)        \
  X(CallStaticIntMethod)           \
  X(CallStaticIntMethodV)          \
  X(CallStaticIntMethodA)          \
  X(CallStaticLongMethod)          \
  X(CallStaticLongMethodV)         \
  X(CallStaticLongMethodA)         \
  X(CallStaticFloatMethod)         \
  X(CallStaticFloatMethodV)        \
  X(CallStaticFloatMethodA)        \
  X(CallStaticDoubleMethod)        \
  X(CallStaticDoubleMethodV)       \
  X(CallStaticDoubleMethodA)       \
  X(CallStaticVoidMethod)          \
  X(CallStaticVoidMethodV)         \
  X(CallStaticVoidMethodA)         \
  X(GetStaticFieldID)              \
  X(GetStaticObjectField)          \
  X(GetStaticBooleanField)         \
  X(GetStaticByteField)            \
  X(GetStaticCharField)            \
  X(GetStaticShortField)           \
  X(GetStaticIntField)             \
  X(GetStaticLongField)            \
  X(GetStaticFloatField)           \
  X(GetStaticDoubleField)          \
  X(SetStaticObjectField)          \
  X(SetStaticBooleanField)         \
  X(SetStaticByteField)            \
  X(SetStaticCharField)            \
  X(SetStaticShortField)           \
  X(SetStaticIntField)             \
  X(SetStaticLongField)            \
  X(SetStaticFloatField)           \
  X(SetStaticDoubleField)          \
  X(NewString)                     \
  X(GetStringLength)               \
  X(GetStringChars)                \
  X(ReleaseStringChars)            \
  X(NewStringUTF)                  \
  X(GetStringUTFLength)            \
  X(GetStringUTFChars)             \
  X(ReleaseStringUTFChars)         \
  X(GetArrayLength)                \
  X(NewObjectArray)                \
  X(GetObjectArrayElement)         \
  X(SetObjectArrayElement)         \
  X(NewBooleanArray)               \
  X(NewByteArray)                  \
  X(NewCharArray)                  \
  X(NewShortArray)                 \
  X(NewIntArray)                   \
  X(NewLongArray)                  \
  X(NewFloatArray)                 \
  X(NewDoubleArray)                \
  X(GetBooleanArrayElements)       \
  X(GetByteArrayElements)          \
  X(GetCharArrayElements)          \
  X(GetShortArrayElements)         \
  X(GetIntArrayElements)           \
  X(GetLongArrayElements)          \
  X(GetFloatArrayElements)         \
  X(GetDoubleArrayElements)        \
  X(ReleaseBooleanArrayElements)   \
  X(ReleaseByteArrayElements)      \
  X(ReleaseCharArrayElements)      \
  X(ReleaseShortArrayElements)     \
  X(ReleaseIntArrayElements)       \
  X(ReleaseLongArrayElements)      \
  X(ReleaseFloatArrayElements)     \
  X(ReleaseDoubleArrayElements)    \
  X(GetBooleanArrayRegion)         \
  X(GetByteArrayRegion)            \
  X(GetCharArrayRegion)            \
  X(GetShortArrayRegion)           \
  X(GetIntArrayRegion)             \
  X(GetLongArrayRegion)            \
  X(GetFloatArrayRegion)           \
  X(GetDoubleArrayRegion)          \
  X(SetBooleanArrayRegion)         \
  X(SetByteArrayRegion)            \
  X(SetCharArrayRegion)            \
  X(SetShortArrayRegion)           \
  X(SetIntArrayRegion)             \
  X(SetLongArrayRegion)            \
  X(SetFloatArrayRegion)           \
  X(SetDoubleArrayRegion)          \
  X(RegisterNatives)               \
  X(UnregisterNatives)             \
  X(MonitorEnter)                  \
  X(MonitorExit)                   \
  X(GetJavaVM)                     \
  X(GetStringRegion)               \
  X(GetStringUTFRegion)            \
  X(GetPrimitiveArrayCritical)     \
  X(ReleasePrimitiveArrayCritical) \
  X(GetStringCritical)             \
  X(ReleaseStringCritical)         \
  X(NewWeakGlobalRef)              \
  X(DeleteWeakGlobalRef)           \
  X(ExceptionCheck)                \
  X(NewDirectByteBuffer)           \
  X(GetDirectBufferAddress)        \
  X(GetDirectBufferCapacity)       \
  X(GetObjectRefType)              \
  X(GetModule)

// The invocation interface (JNIInvokeInterface_), for JNI_OnLoad and JNI_OnUnload.
// clang-format off
#define JNIHOST_INVOKE_FUNCTIONS(X) \
  X(reserved0)                      \
  X(reserved1)                      \
  X(reserved2)                      \
  X(DestroyJavaVM)                  \
  X(AttachCurrentThread)            \
  X(DetachCurrentThread)            \
  X(GetEnv)                         \
  X(AttachCurrentThreadAsDaemon)
// clang-format on

namespace jnihost {

// Slot numbers of the main table, counted by the compiler from 0 with no explicit values.
// FindClass, the seventh name, becomes kSlot_FindClass = 6, which is byte offset 6 * 4 = 24 in a
// table of 4-byte pointers. The call families come in threes, the variadic form, then V, then A:
// CallObjectMethod is 34, CallObjectMethodV 35 and CallObjectMethodA 36. The enum is unscoped, so
// its values serve directly as array indexes and in offset arithmetic.
enum JniSlot : int {
// Pastes the prefix onto the bare name and ends with a comma, so the expansions join into an
// enumerator list. The prefix is needed because both enums put their names into the same namespace
// and both lists start with reserved0, reserved1 and reserved2; without it the second enum would
// redeclare those names and fail to compile.
#define JNIHOST_SLOT(name) kSlot_##name,
  // Expands to kSlot_reserved0, kSlot_reserved1 and so on up to kSlot_GetModule, with a trailing
  // comma that lets kJniSlotCount follow as one more enumerator. That last value is one past the
  // highest slot: GetModule is 233, so the count is 234. The layout check compares count times
  // pointer size with the size of the JDK's struct, so a jni.h with further functions at the end
  // fails the build too. The closing line of main subtracts the four reserved slots from it and
  // reports 230 functions.
  JNIHOST_JNI_FUNCTIONS(JNIHOST_SLOT)
#undef JNIHOST_SLOT
      kJniSlotCount
};

// The same numbering for the much smaller table behind a JavaVM pointer. Three reserved slots come
// first here, not four, so the two enums can't be exchanged: GetEnv is kInvoke_GetEnv = 6, the
// number FindClass has in the other table. Mixing them up would still compile, because both
// convert to int.
enum InvokeSlot : int {
// Reuses the helper's name with another prefix. This works only because the earlier definition was
// removed with #undef; a second definition with a different body would otherwise be an error. The
// #undef after this enum likewise keeps the helper from leaking into files that include the
// header.
#define JNIHOST_SLOT(name) kInvoke_##name,
  // Yields kInvoke_reserved0 = 0 up to kInvoke_AttachCurrentThreadAsDaemon = 7, which leaves
  // kInvokeSlotCount at 8 and makes the table 8 * 4 = 32 bytes long. A name appended to either
  // list needs a backslash on the line before it, or the macro ends early and the new entry is
  // left outside.
  JNIHOST_INVOKE_FUNCTIONS(JNIHOST_SLOT)
#undef JNIHOST_SLOT
      kInvokeSlotCount
};

}  // namespace jnihost
