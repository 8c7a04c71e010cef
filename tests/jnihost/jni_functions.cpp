// The JNI functions that the host implements, over its object model, each with the checks
// that -Xcheck:jni makes of it. Every other slot fails the run with the function's name.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/jnihost/jni_table.h"
#include "tests/jnihost/vm.h"

// JNICALL on 32-bit Windows: the DLL calls these as stdcall functions.
#define JNIHOST_CALL __attribute__((stdcall))

namespace jnihost {
namespace {

using jint = int32_t;
using jsize = int32_t;
using jlong = int64_t;
using jboolean = uint8_t;
using jbyte = int8_t;
using jchar = char16_t;

// Builds the JNI function table and the JavaVM table that native code calls through.
// InstallJniFunctions first fills them with stubs that print their slot's name and end the
// process, then puts the functions implemented here over them. A table function opens with a Call,
// which holds the VM's lock until the function returns, checks the env and the pending exception,
// and counts the use. References are resolved to host objects on the way in, and objects go back
// as local references. Misuse is reported through CheckFailed, after which the function usually
// returns a neutral value so that the run can go on.
constexpr jint kJniOk = 0;
constexpr jint kJniErr = -1;
constexpr jint kJniEDetached = -2;
constexpr jint kJniCommit = 1;
constexpr jint kJniAbort = 2;

// The names come out in the order of the macro list, and the stubs index this array by slot
// number, so that order must be the table's order.
constexpr const char* kSlotNames[] = {
#define JNIHOST_NAME(name) #name,
    JNIHOST_JNI_FUNCTIONS(JNIHOST_NAME)
#undef JNIHOST_NAME
};
constexpr const char* kInvokeNames[] = {
#define JNIHOST_NAME(name) #name,
    JNIHOST_INVOKE_FUNCTIONS(JNIHOST_NAME)
#undef JNIHOST_NAME
};

// A function the host lacks: the DLL has grown, and so must the host. Its arguments are
// unknown, so it cannot return; the run ends here.
template <size_t I>
void JNIHOST_CALL Unimplemented() {
  std::fprintf(
      stderr,
      "jnihost: FAILED: the DLL called JNI function %s, which the host does not implement\n",
      kSlotNames[I]);
  // ExitProcess is not the C library's exit, so the message is flushed by hand first.
  std::fflush(stderr);
  ::ExitProcess(3);
}
template <size_t I>
void JNIHOST_CALL UnimplementedInvoke() {
  std::fprintf(
      stderr,
      "jnihost: FAILED: the DLL called JavaVM function %s, which the host does not implement\n",
      kInvokeNames[I]);
  std::fflush(stderr);
  ::ExitProcess(3);
}
template <size_t... I>
std::array<const void*, sizeof...(I)> Stubs(std::index_sequence<I...>) {
  // A stub isn't told which slot it was called through, so each slot gets its own instantiation
  // with the index compiled in.
  return {reinterpret_cast<const void*>(&Unimplemented<I>)...};
}
template <size_t... I>
std::array<const void*, sizeof...(I)> InvokeStubs(std::index_sequence<I...>) {
  return {reinterpret_cast<const void*>(&UnimplementedInvoke<I>)...};
}

// The top of every function: the env is a real one of this thread, and no exception is
// pending unless the function is one of those JNI allows then.
class Call {
 public:
  // Functions used for cleaning up, such as the Release and Delete ones, pass true for
  // allowedWhilePending; the others are reported when an exception is waiting.
  Call(void* env, const char* name, bool allowedWhilePending = false)
      : vm(Vm::Get()), lock_(vm.mutex), name_(name) {
    Env* e = static_cast<Env*>(env);
    // Without a genuine env there is no thread to act for, so this failure ends the run, unlike
    // the checks below, which report and carry on.
    if (e == nullptr || e->magic != kEnvMagic) {
      vm.CheckFailed(name, "not a JNIEnv the JVM handed out");
      std::fflush(stderr);
      ::ExitProcess(4);
    }
    thread = e->thread;
    ++vm.used[name];
    // A wrong thread is reported, but the call still works on the env's own thread, not on the
    // current one.
    if (thread->id != ::GetCurrentThreadId()) {
      Thread* current = vm.CurrentThread();
      vm.CheckFailed(name, "JNIEnv of thread '" + thread->name + "' used on " +
                               (current ? "thread '" + current->name + "'"
                                        : "a thread the JVM does not know"));
    }
    if (!allowedWhilePending && thread->pending != nullptr) {
      vm.CheckFailed(name, "called while an exception is pending (" + thread->pending->type->name +
                               ": " + thread->pending->message + ")");
    }
  }
  // `ok` separates two kinds of null result: a null reference leaves it true, a reference that
  // fails to resolve makes it false.
  Object* Get(Ref ref, bool* ok = nullptr) { return vm.Resolve(*thread, ref, name_, ok); }
  Ref Local(Object* object) { return vm.NewLocal(*thread, object, name_); }
  void Fail(const std::string& what) { vm.CheckFailed(name_, what); }
  // A reference that must be of `kind`; null (after a failed check) otherwise.
  Object* Expect(Ref ref, Kind kind, const char* what) {
    bool ok = true;
    Object* object = Get(ref, &ok);
    // A reference that did not resolve gets no second report here; only a true null goes on to the
    // message below.
    if (!ok) return nullptr;
    if (object == nullptr) {
      Fail(std::string("null where ") + what + " is required");
      return nullptr;
    }
    if (object->kind != kind) {
      Fail(std::string("not ") + what + " (an object of " + object->type->name + ")");
      return nullptr;
    }
    return object;
  }
  const char* name() const { return name_; }

  // Members are initialized in the order of declaration, so vm must stay above lock_, whose
  // initializer uses vm.mutex.
  Vm& vm;
  Thread* thread = nullptr;

 private:
  // Held for the whole JNI function. The mutex is recursive, so a nested entry on the same thread,
  // for instance from code run by RunStatic, does not deadlock.
  std::lock_guard<std::recursive_mutex> lock_;
  const char* name_;
};

jint JNIHOST_CALL GetVersion(void* env) {
  Call call(env, "GetVersion");
  return 0x000a0000;  // JNI_VERSION_10, what a Java 17 JVM answers
}

Ref JNIHOST_CALL FindClass(void* env, const char* name) {
  Call call(env, "FindClass");
  if (name == nullptr) {
    call.Fail("null class name");
    return nullptr;
  }
  const std::string text(name);
  // A dotted name fails the check, yet the lookup still goes ahead with the text as given.
  if (text.find('.') != std::string::npos)
    call.Fail("class name with '.' (JNI names use '/'): " + text);
  const Class* type = call.vm.FindClass(text);
  // The caller gets both signals: a null result and a pending NoClassDefFoundError, which it must
  // clear before calling most other functions.
  if (type == nullptr) {
    call.vm.Throw(*call.thread, "java/lang/NoClassDefFoundError", text);
    return nullptr;
  }
  return call.Local(type->mirror);
}

jint JNIHOST_CALL ThrowObject(void* env, Ref throwable) {
  Call call(env, "Throw");
  Object* object = call.Expect(throwable, Kind::kThrowable, "a Throwable");
  if (object == nullptr) return kJniErr;
  // The object itself becomes the pending exception, with no copy made; the native code keeps
  // running until it returns.
  call.thread->pending = object;
  return kJniOk;
}

jint JNIHOST_CALL ThrowNew(void* env, Ref clazz, const char* message) {
  Call call(env, "ThrowNew");
  Object* type = call.Expect(clazz, Kind::kClass, "a class");
  if (type == nullptr) return kJniErr;
  // The class must be Throwable or a class below it, since the object made from it goes into the
  // thread's pending slot. A null message becomes an empty one.
  if (!type->classValue->IsSubclassOf(call.vm.FindClass("java/lang/Throwable"))) {
    call.Fail("class " + type->classValue->name + " is not a Throwable");
    return kJniErr;
  }
  call.thread->pending = call.vm.NewThrowable(type->classValue, message ? message : "");
  return kJniOk;
}

Ref JNIHOST_CALL ExceptionOccurred(void* env) {
  Call call(env, "ExceptionOccurred", true);
  // The exception stays pending; the caller must still call ExceptionClear before it goes on to
  // functions that refuse to run with one.
  return call.Local(call.thread->pending);
}

void JNIHOST_CALL ExceptionDescribe(void* env) {
  Call call(env, "ExceptionDescribe", true);
  if (call.thread->pending != nullptr) {
    std::fprintf(stderr, "Exception in native code: %s: %s\n",
                 call.thread->pending->type->name.c_str(), call.thread->pending->message.c_str());
    // As in JNI, describing an exception also clears it, so a caller that wants to pass it on must
    // take a reference first.
    call.thread->pending = nullptr;
  }
}

void JNIHOST_CALL ExceptionClear(void* env) {
  Call call(env, "ExceptionClear", true);
  call.thread->pending = nullptr;
}

jboolean JNIHOST_CALL ExceptionCheck(void* env) {
  Call call(env, "ExceptionCheck", true);
  return call.thread->pending != nullptr ? 1 : 0;
}

jint JNIHOST_CALL PushLocalFrame(void* env, jint capacity) {
  Call call(env, "PushLocalFrame", true);
  if (capacity < 0) {
    call.Fail("negative capacity");
    return kJniErr;
  }
  call.vm.PushFrame(*call.thread, capacity);
  return kJniOk;
}

Ref JNIHOST_CALL PopLocalFrame(void* env, Ref result) {
  Call call(env, "PopLocalFrame", true);
  // The result is resolved before the frame goes, because its reference may belong to that frame.
  // The object then gets a new local reference in the frame below.
  Object* object = call.Get(result);
  // Frames up to and including index nativeBase are not the native code's to pop. With nativeBase
  // 1, two frames on the stack are refused, while three let one go.
  if (call.thread->frames.size() <= call.thread->nativeBase + 1) {
    call.Fail("PopLocalFrame without its PushLocalFrame");
    return nullptr;
  }
  call.vm.PopFrame(*call.thread);
  return call.Local(object);
}

Ref JNIHOST_CALL NewGlobalRef(void* env, Ref ref) {
  Call call(env, "NewGlobalRef");
  return call.vm.NewGlobal(call.Get(ref));
}

void JNIHOST_CALL DeleteGlobalRef(void* env, Ref ref) {
  Call call(env, "DeleteGlobalRef", true);
  call.vm.DeleteGlobal(ref, call.name());
}

void JNIHOST_CALL DeleteLocalRef(void* env, Ref ref) {
  Call call(env, "DeleteLocalRef", true);
  call.vm.DeleteLocal(*call.thread, ref, call.name());
}

jboolean JNIHOST_CALL IsSameObject(void* env, Ref a, Ref b) {
  Call call(env, "IsSameObject");
  // The objects are compared, not the references, so a local and a global reference to one object
  // are the same, and so are two nulls.
  return call.Get(a) == call.Get(b) ? 1 : 0;
}

Ref JNIHOST_CALL NewLocalRef(void* env, Ref ref) {
  Call call(env, "NewLocalRef");
  return call.Local(call.Get(ref));
}

jint JNIHOST_CALL EnsureLocalCapacity(void* env, jint capacity) {
  Call call(env, "EnsureLocalCapacity");
  if (capacity < 0) {
    call.Fail("negative capacity");
    return kJniErr;
  }
  Frame& frame = call.thread->frames.back();
  // The capacity asked for comes on top of the live references, and a frame never shrinks. With 10
  // live and 20 asked for, a capacity of 16 becomes 30; with 2 live and 5 asked for, it stays 16.
  if (frame.live + capacity > frame.capacity) frame.capacity = frame.live + capacity;
  return kJniOk;
}

Ref JNIHOST_CALL GetObjectClass(void* env, Ref ref) {
  Call call(env, "GetObjectClass");
  bool ok = true;
  Object* object = call.Get(ref, &ok);
  if (!ok) return nullptr;
  if (object == nullptr) {
    call.Fail("null object");
    return nullptr;
  }
  return call.Local(object->type->mirror);
}

jboolean JNIHOST_CALL IsInstanceOf(void* env, Ref ref, Ref clazz) {
  Call call(env, "IsInstanceOf");
  Object* object = call.Get(ref);
  Object* type = call.Expect(clazz, Kind::kClass, "a class");
  if (type == nullptr) return 0;
  // JNI counts null as an instance of any class, so a null object gives 1.
  return object == nullptr || object->type->IsSubclassOf(type->classValue) ? 1 : 0;
}

const void* JNIHOST_CALL GetFieldID(void* env, Ref clazz, const char* name, const char* signature) {
  Call call(env, "GetFieldID");
  Object* type = call.Expect(clazz, Kind::kClass, "a class");
  if (type == nullptr) return nullptr;
  if (name == nullptr || signature == nullptr) {
    call.Fail("null field name or signature");
    return nullptr;
  }
  // The search climbs from the class itself to its superclasses, and the ID carries the class that
  // declares the field. Only int fields exist here, so a signature other than "I" ends in
  // NoSuchFieldError.
  for (const Class* c = type->classValue; c != nullptr; c = c->super) {
    for (const std::string& field : c->intFields) {
      if (field == name && std::string(signature) == "I") return call.vm.NewFieldId(c, field);
    }
  }
  call.vm.Throw(*call.thread, "java/lang/NoSuchFieldError", name);
  return nullptr;
}

// The instance and the field of a Get/SetIntField; null after a failed check.
Object* FieldHolder(Call& call, Ref ref, const void* id) {
  Object* object = call.Expect(ref, Kind::kInstance, "an object");
  if (object == nullptr) return nullptr;
  // The ID is an opaque pointer from the caller, so it must be recognized before the cast below
  // reads through it.
  if (!call.vm.IsFieldId(id)) {
    call.Fail("not a field ID that GetFieldID handed out");
    return nullptr;
  }
  const FieldId* field = static_cast<const FieldId*>(id);
  // An ID found through a superclass fits objects of its subclasses, but not those of an unrelated
  // class.
  if (!object->type->IsSubclassOf(field->owner)) {
    call.Fail("field " + field->owner->name + "." + field->name + " of an object of " +
              object->type->name);
    return nullptr;
  }
  return object;
}

jint JNIHOST_CALL GetIntField(void* env, Ref ref, const void* id) {
  Call call(env, "GetIntField");
  Object* object = FieldHolder(call, ref, id);
  // After a failed check the answer is 0, which a caller can't tell from a field that holds 0.
  return object ? object->ints[static_cast<const FieldId*>(id)->name] : 0;
}

void JNIHOST_CALL SetIntField(void* env, Ref ref, const void* id, jint value) {
  Call call(env, "SetIntField");
  Object* object = FieldHolder(call, ref, id);
  if (object) object->ints[static_cast<const FieldId*>(id)->name] = value;
}

const void* JNIHOST_CALL GetStaticMethodID(void* env, Ref clazz, const char* name,
                                           const char* signature) {
  Call call(env, "GetStaticMethodID");
  Object* type = call.Expect(clazz, Kind::kClass, "a class");
  if (type == nullptr) return nullptr;
  if (name == nullptr || signature == nullptr) {
    call.Fail("null method name or signature");
    return nullptr;
  }
  if (const MethodId* method = call.vm.FindStaticMethod(type->classValue, name, signature))
    return method;
  // Name and signature are joined for the message, so "run" and "(I)V" read as "run(I)V".
  call.vm.Throw(*call.thread, "java/lang/NoSuchMethodError", std::string(name) + signature);
  return nullptr;
}

// The three forms of CallStaticVoidMethod: `next(type)` takes the next argument as the
// caller passed it, `type` its descriptor letter ('L' for any reference).
template <typename Next>
void CallStaticVoid(Call& call, Ref clazz, const void* id, Next&& next) {
  Object* type = call.Expect(clazz, Kind::kClass, "a class");
  if (type == nullptr) return;
  if (!call.vm.IsMethodId(id)) {
    call.Fail("not a method ID that GetStaticMethodID handed out");
    return;
  }
  const MethodId& method = *static_cast<const MethodId*>(id);
  // Everything from the closing parenthesis on must be exactly ")V"; "()I", for example, leaves
  // ")I" and is refused.
  if (method.descriptor.substr(method.descriptor.find(')')) != ")V") {
    call.Fail(method.name + method.descriptor + " does not return void");
    return;
  }
  if (!type->classValue->IsSubclassOf(method.owner)) {
    call.Fail("static method " + method.owner->name + "." + method.name + " called on class " +
              type->classValue->name);
    return;
  }
  std::vector<JavaValue> args;
  // The walk starts after the '('. For "(Ljava/lang/String;I)V" it takes the text from 1 to the
  // ';' at 18 as the first type, then 'I' at 19, and stops at the ')' at 20. The arguments must be
  // taken in this order, since a va_list can only be read forward.
  for (size_t i = 1; method.descriptor[i] != ')'; ++i) {
    JavaValue value;
    const char kind = method.descriptor[i];
    if (kind == 'L' || kind == '[') {
      const size_t start = i;
      while (method.descriptor[i] == '[') ++i;
      // For an array of primitives such as "[B", i already rests on the last letter. For a class,
      // it moves to the ';', so the loop's ++i lands on the next type either way.
      if (method.descriptor[i] == 'L') i = method.descriptor.find(';', i);
      const std::string declared = method.descriptor.substr(start, i + 1 - start);
      bool ok = true;
      // Arrays are asked for as 'L' too, because any reference is passed as one pointer.
      value.object = call.Get(next('L').ref, &ok);
      if (!ok) return;
      // A class loses its 'L' and ';' to give "java/lang/String", while an array keeps its full
      // descriptor, as JNI names array classes that way.
      const std::string name = declared[0] == 'L' ? declared.substr(1, declared.size() - 2)
                                                  : declared;
      const Class* expected = call.vm.FindClass(name);
      // Null fits any reference type, so only a real object has its class compared with the
      // declared one.
      if (value.object != nullptr &&
          (expected == nullptr || !value.object->type->IsSubclassOf(expected))) {
        call.Fail("argument " + std::to_string(args.size() + 1) + " of " + method.name +
                  " is an object of " + value.object->type->name + ", not " + name);
        return;
      }
    } else {
      value.integer = next(kind).integer;
    }
    args.push_back(value);
  }
  // The method runs only once all arguments have been read and checked; any failure above returns
  // without running it.
  call.vm.RunStatic(*call.thread, method, args);
}

// One of the two is filled, depending on the descriptor letter; the other keeps its null or zero.
struct Argument {
  Ref ref = nullptr;
  int64_t integer = 0;
};

// What a C caller's varargs and va_list carry: references and ints as words, long and
// double as two.
Argument FromVaList(va_list& args, char kind) {
  // The va_list comes by reference, so each read moves the caller's position on to the next
  // argument.
  Argument a;
  if (kind == 'L') {
    a.ref = va_arg(args, Ref);
  } else if (kind == 'J') {
    // Reading a long at the wrong width would shift every argument after it.
    a.integer = va_arg(args, int64_t);
  } else if (kind == 'F' || kind == 'D') {
    (void)va_arg(args, double);
  } else {
    // Boolean, byte, char and short are widened to int when passed through varargs, so they are
    // read as an int too.
    a.integer = va_arg(args, int32_t);
  }
  return a;
}

void JNIHOST_CALL CallStaticVoidMethodV(void* env, Ref clazz, const void* id, va_list args) {
  Call call(env, "CallStaticVoidMethodV");
  CallStaticVoid(call, clazz, id, [&](char kind) { return FromVaList(args, kind); });
}

// Variadic, and so of the caller-cleans convention whatever JNICALL says.
void CallStaticVoidMethod(void* env, Ref clazz, const void* id, ...) {
  Call call(env, "CallStaticVoidMethod");
  va_list args;
  va_start(args, id);
  CallStaticVoid(call, clazz, id, [&](char kind) { return FromVaList(args, kind); });
  va_end(args);
}

// jvalue: a union of eight bytes.
union JValue {
  jboolean z;
  jbyte b;
  jchar c;
  int16_t s;
  jint i;
  jlong j;
  float f;
  double d;
  Ref l;
};
// The array form steps from one argument to the next by this size, so it must equal the eight
// bytes of the caller's jvalue.
static_assert(sizeof(JValue) == 8);

void JNIHOST_CALL CallStaticVoidMethodA(void* env, Ref clazz, const void* id, const JValue* args) {
  Call call(env, "CallStaticVoidMethodA");
  CallStaticVoid(call, clazz, id, [&](char kind) {
    // The pointer moves by one jvalue per argument whatever its kind, so even a kind that falls to
    // the default keeps the later ones in place.
    const JValue& v = *args++;
    Argument a;
    switch (kind) {
      case 'L': a.ref = v.l; break;
      // Each kind reads its own member: a caller that sets only z leaves the other bytes
      // undefined, and reading i would pick them up.
      case 'Z': a.integer = v.z; break;
      case 'B': a.integer = v.b; break;
      case 'C': a.integer = v.c; break;
      case 'S': a.integer = v.s; break;
      case 'I': a.integer = v.i; break;
      case 'J': a.integer = v.j; break;
      default: break;  // float and double: no method of the host takes one
    }
    return a;
  });
}

Ref JNIHOST_CALL NewString(void* env, const jchar* chars, jsize length) {
  Call call(env, "NewString");
  // Null characters are accepted with length 0, which gives an empty string. The length counts
  // UTF-16 units, and no terminator is looked for.
  if (length < 0 || (length > 0 && chars == nullptr)) {
    call.Fail("bad characters or length " + std::to_string(length));
    return nullptr;
  }
  return call.Local(call.vm.NewString(std::u16string(chars, chars + length)));
}

jsize JNIHOST_CALL GetStringLength(void* env, Ref string) {
  Call call(env, "GetStringLength");
  Object* object = call.Expect(string, Kind::kString, "a string");
  return object ? static_cast<jsize>(object->chars.size()) : 0;
}

const jchar* JNIHOST_CALL GetStringChars(void* env, Ref string, jboolean* isCopy) {
  Call call(env, "GetStringChars");
  Object* object = call.Expect(string, Kind::kString, "a string");
  if (object == nullptr) return nullptr;
  // The caller is told that it holds a copy, and must hand the pointer back through
  // ReleaseStringChars.
  if (isCopy != nullptr) *isCopy = 1;
  return static_cast<const jchar*>(call.vm.Pin(*call.thread, object, Vm::PinKind::kStringChars));
}

void JNIHOST_CALL ReleaseStringChars(void* env, Ref string, const jchar* chars) {
  // Allowed with an exception pending, so that native code can release its buffers on an error
  // path before it returns.
  Call call(env, "ReleaseStringChars", true);
  Object* object = call.Expect(string, Kind::kString, "a string");
  if (object == nullptr) return;
  (void)call.vm.Unpin(object, chars, Vm::PinKind::kStringChars, false, true, call.name());
}

jsize JNIHOST_CALL GetArrayLength(void* env, Ref array) {
  Call call(env, "GetArrayLength");
  bool ok = true;
  // Get and not Expect, because two kinds are acceptable here: byte arrays and object arrays.
  Object* object = call.Get(array, &ok);
  if (!ok) return 0;
  if (object == nullptr ||
      (object->kind != Kind::kByteArray && object->kind != Kind::kObjectArray)) {
    call.Fail("not an array");
    return 0;
  }
  return static_cast<jsize>(object->kind == Kind::kByteArray ? object->bytes.size()
                                                             : object->elements.size());
}

Ref JNIHOST_CALL NewObjectArray(void* env, jsize length, Ref elementClass, Ref initial) {
  Call call(env, "NewObjectArray");
  Object* type = call.Expect(elementClass, Kind::kClass, "a class");
  Object* init = call.Get(initial);
  if (type == nullptr) return nullptr;
  if (length < 0) {
    call.Fail("negative length");
    return nullptr;
  }
  // String is the only element class supported, which is why the array class below is a fixed
  // name.
  if (type->classValue->name != "java/lang/String") {
    call.Fail("arrays of " + type->classValue->name + " are not part of the host");
    return nullptr;
  }
  Object* array = call.vm.NewInstance("[Ljava/lang/String;");
  // The kind is set by hand after NewInstance, since the element functions accept only objects
  // marked kObjectArray.
  array->kind = Kind::kObjectArray;
  // Each slot points to the same initial object, or is null if none was given.
  array->elements.assign(static_cast<size_t>(length), init);
  return call.Local(array);
}

bool InArray(Call& call, Object* array, jsize index) {
  // An array of 3 takes indices 0 to 2. Anything else both fails the check and leaves a Java
  // exception pending, so the caller must stop and return.
  if (index < 0 || static_cast<size_t>(index) >= array->elements.size()) {
    call.Fail("index " + std::to_string(index) + " outside an array of " +
              std::to_string(array->elements.size()));
    call.vm.Throw(*call.thread, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
    return false;
  }
  return true;
}

Ref JNIHOST_CALL GetObjectArrayElement(void* env, Ref array, jsize index) {
  Call call(env, "GetObjectArrayElement");
  Object* object = call.Expect(array, Kind::kObjectArray, "an object array");
  if (object == nullptr || !InArray(call, object, index)) return nullptr;
  return call.Local(object->elements[static_cast<size_t>(index)]);
}

void JNIHOST_CALL SetObjectArrayElement(void* env, Ref array, jsize index, Ref value) {
  Call call(env, "SetObjectArrayElement");
  Object* object = call.Expect(array, Kind::kObjectArray, "an object array");
  bool ok = true;
  Object* element = call.Get(value, &ok);
  if (object == nullptr || !ok || !InArray(call, object, index)) return;
  // Null may be stored, but an object that is not a string is refused before the array changes.
  if (element != nullptr && element->kind != Kind::kString) {
    call.Fail("an element of " + element->type->name + " stored into a String[]");
    call.vm.Throw(*call.thread, "java/lang/ArrayStoreException", element->type->name);
    return;
  }
  object->elements[static_cast<size_t>(index)] = element;
}

Ref JNIHOST_CALL NewByteArray(void* env, jsize length) {
  Call call(env, "NewByteArray");
  if (length < 0) {
    call.Fail("negative length");
    return nullptr;
  }
  return call.Local(call.vm.NewByteArray(static_cast<size_t>(length)));
}

jbyte* JNIHOST_CALL GetByteArrayElements(void* env, Ref array, jboolean* isCopy) {
  Call call(env, "GetByteArrayElements");
  Object* object = call.Expect(array, Kind::kByteArray, "a byte[]");
  if (object == nullptr) return nullptr;
  if (isCopy != nullptr) *isCopy = 1;
  return static_cast<jbyte*>(call.vm.Pin(*call.thread, object, Vm::PinKind::kByteElements));
}

void JNIHOST_CALL ReleaseByteArrayElements(void* env, Ref array, jbyte* elements, jint mode) {
  Call call(env, "ReleaseByteArrayElements", true);
  Object* object = call.Expect(array, Kind::kByteArray, "a byte[]");
  if (object == nullptr) return;
  // Mode 0 copies the bytes back and ends the pin, kJniCommit copies back but keeps the pin, and
  // kJniAbort ends it without copying. An unknown mode is reported and then handled like 0.
  if (mode != 0 && mode != kJniCommit && mode != kJniAbort)
    call.Fail("mode " + std::to_string(mode));
  (void)call.vm.Unpin(object, elements, Vm::PinKind::kByteElements, mode != kJniAbort,
                      mode != kJniCommit, call.name());
}

// A region of a byte[]; false (with a failed check and the JVM's exception) when it is not
// inside the array.
Object* ByteRegion(Call& call, Ref array, jsize start, jsize length, const void* buffer) {
  Object* object = call.Expect(array, Kind::kByteArray, "a byte[]");
  if (object == nullptr) return nullptr;
  const int64_t size = static_cast<int64_t>(object->bytes.size());
  // The sum is taken in 64 bits, so a start of 2147483647 with length 1 gives 2147483648 and is
  // refused instead of wrapping to a negative. For 10 bytes, start 8 with length 3 fails, while
  // start 10 with length 0 passes.
  if (start < 0 || length < 0 || static_cast<int64_t>(start) + length > size) {
    call.Fail("region [" + std::to_string(start) + ", +" + std::to_string(length) +
              ") outside an array of " + std::to_string(size));
    call.vm.Throw(*call.thread, "java/lang/ArrayIndexOutOfBoundsException", "region");
    return nullptr;
  }
  // A null buffer matters only when there are bytes to copy.
  if (length > 0 && buffer == nullptr) {
    call.Fail("null buffer");
    return nullptr;
  }
  return object;
}

void JNIHOST_CALL GetByteArrayRegion(void* env, Ref array, jsize start, jsize length,
                                     jbyte* buffer) {
  Call call(env, "GetByteArrayRegion");
  Object* object = ByteRegion(call, array, start, length, buffer);
  if (object != nullptr && length > 0) {
    // The region functions copy straight between the array and the caller's buffer, so there is no
    // pin to release afterwards.
    std::copy_n(object->bytes.data() + start, length, buffer);
  }
}

void JNIHOST_CALL SetByteArrayRegion(void* env, Ref array, jsize start, jsize length,
                                     const jbyte* buffer) {
  Call call(env, "SetByteArrayRegion");
  Object* object = ByteRegion(call, array, start, length, buffer);
  if (object != nullptr && length > 0) {
    // The bytes go directly into the array and are visible to its next reader at once.
    std::copy_n(buffer, length, object->bytes.data() + start);
  }
}

jint JNIHOST_CALL GetJavaVM(void* env, void** vm) {
  Call call(env, "GetJavaVM");
  *vm = call.vm.javaVm;
  return kJniOk;
}

// The invocation interface: what JNI_OnLoad and JNI_OnUnload may ask for.
jint JNIHOST_CALL GetEnv(void* javaVm, void** env, jint version) {
  // This function is how a caller gets its JNIEnv, so it can't open with a Call, which needs one.
  Vm& vm = Vm::Get();
  ++vm.used["JavaVM.GetEnv"];
  if (javaVm != vm.javaVm) vm.CheckFailed("GetEnv", "not the JavaVM");
  // A version out of range returns before *env is written.
  if (version < 0x00010001 || version > 0x00150000) return -3;  // JNI_EVERSION
  Thread* thread = vm.CurrentThread();
  // A thread the host does not know gets a null env and JNI_EDETACHED.
  if (thread == nullptr) {
    *env = nullptr;
    return kJniEDetached;
  }
  *env = &thread->env;
  return kJniOk;
}

// A JavaVM* points to an object whose first word is the address of the function table, so the
// table pointer must be the first member.
struct JavaVmObject {
  const void* const* functions;
};

}  // namespace

int InstallJniFunctions(Vm& vm) {
  // Static storage keeps the tables alive and at one address after this function returns, because
  // vm and its callers hold pointers into them.
  static std::array<const void*, kJniSlotCount> table =
      Stubs(std::make_index_sequence<kJniSlotCount>());
  static std::array<const void*, kInvokeSlotCount> invoke =
      InvokeStubs(std::make_index_sequence<kInvokeSlotCount>());
  static JavaVmObject javaVm{invoke.data()};
  int implemented = 0;
  // Counts the JNI functions put over their stubs; the reserved slots and GetEnv are written
  // directly and so are not counted.
  auto set = [&](int slot, const void* function) {
    table[slot] = function;
    ++implemented;
  };
// The name is pasted onto kSlot_, so a function must be called exactly what its JNI slot is.
// ThrowObject is not, and is set by hand.
#define JNIHOST_IMPLEMENT(name) set(kSlot_##name, reinterpret_cast<const void*>(&name))
  JNIHOST_IMPLEMENT(GetVersion);
  JNIHOST_IMPLEMENT(FindClass);
  set(kSlot_Throw, reinterpret_cast<const void*>(&ThrowObject));
  JNIHOST_IMPLEMENT(ThrowNew);
  JNIHOST_IMPLEMENT(ExceptionOccurred);
  JNIHOST_IMPLEMENT(ExceptionDescribe);
  JNIHOST_IMPLEMENT(ExceptionClear);
  JNIHOST_IMPLEMENT(ExceptionCheck);
  JNIHOST_IMPLEMENT(PushLocalFrame);
  JNIHOST_IMPLEMENT(PopLocalFrame);
  JNIHOST_IMPLEMENT(NewGlobalRef);
  JNIHOST_IMPLEMENT(DeleteGlobalRef);
  JNIHOST_IMPLEMENT(DeleteLocalRef);
  JNIHOST_IMPLEMENT(IsSameObject);
  JNIHOST_IMPLEMENT(NewLocalRef);
  JNIHOST_IMPLEMENT(EnsureLocalCapacity);
  JNIHOST_IMPLEMENT(GetObjectClass);
  JNIHOST_IMPLEMENT(IsInstanceOf);
  JNIHOST_IMPLEMENT(GetFieldID);
  JNIHOST_IMPLEMENT(GetIntField);
  JNIHOST_IMPLEMENT(SetIntField);
  JNIHOST_IMPLEMENT(GetStaticMethodID);
  JNIHOST_IMPLEMENT(CallStaticVoidMethod);
  JNIHOST_IMPLEMENT(CallStaticVoidMethodV);
  JNIHOST_IMPLEMENT(CallStaticVoidMethodA);
  JNIHOST_IMPLEMENT(NewString);
  JNIHOST_IMPLEMENT(GetStringLength);
  JNIHOST_IMPLEMENT(GetStringChars);
  JNIHOST_IMPLEMENT(ReleaseStringChars);
  JNIHOST_IMPLEMENT(GetArrayLength);
  JNIHOST_IMPLEMENT(NewObjectArray);
  JNIHOST_IMPLEMENT(GetObjectArrayElement);
  JNIHOST_IMPLEMENT(SetObjectArrayElement);
  JNIHOST_IMPLEMENT(NewByteArray);
  JNIHOST_IMPLEMENT(GetByteArrayElements);
  JNIHOST_IMPLEMENT(ReleaseByteArrayElements);
  JNIHOST_IMPLEMENT(GetByteArrayRegion);
  JNIHOST_IMPLEMENT(SetByteArrayRegion);
  JNIHOST_IMPLEMENT(GetJavaVM);
#undef JNIHOST_IMPLEMENT
  // A JVM leaves the four reserved slots empty.
  for (int slot : {kSlot_reserved0, kSlot_reserved1, kSlot_reserved2, kSlot_reserved3}) {
    table[slot] = nullptr;
  }
  // The reserved slots of the invocation table are emptied too, so a stub's name is never reported
  // for them.
  for (int slot : {kInvoke_reserved0, kInvoke_reserved1, kInvoke_reserved2}) invoke[slot] = nullptr;
  invoke[kInvoke_GetEnv] = reinterpret_cast<const void*>(&GetEnv);
  // The pointers are published only after both tables are complete.
  vm.functions = table.data();
  vm.javaVm = &javaVm;
  vm.implementedFunctions = implemented;
  return implemented;
}

}  // namespace jnihost
