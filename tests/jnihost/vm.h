// The host's small Java world: classes by name, objects (instances with int fields, UTF-16
// strings, byte arrays, object arrays, throwables), threads with their JNIEnv, local frames
// and references, pending exceptions, and the checks that -Xcheck:jni makes of the functions
// the host implements. Every failed check is counted and printed; the run fails on any.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace jnihost {

// A reference as native code holds it (jobject and its kinds); never an address.
using Ref = void*;

struct Object;

struct Class {
  std::string name;
  const Class* super = nullptr;
  std::vector<std::string> intFields;  // instance fields of type int
  Object* mirror = nullptr;            // its java/lang/Class object
  bool IsSubclassOf(const Class* other) const;
};

enum class Kind { kClass, kInstance, kString, kByteArray, kObjectArray, kThrowable };

struct Object {
  Kind kind = Kind::kInstance;
  const Class* type = nullptr;        // the object's class
  const Class* classValue = nullptr;  // kClass: the class it stands for
  std::map<std::string, int32_t> ints;
  std::u16string chars;
  std::vector<int8_t> bytes;
  std::vector<Object*> elements;
  std::string message;  // kThrowable
};

struct FieldId {
  const Class* owner;
  std::string name;
};

// A static method of the host's Java classes that native code may call back.
struct MethodId {
  const Class* owner;
  std::string name;
  std::string descriptor;
};

// One argument of a call from native code into Java, as the descriptor types it.
struct JavaValue {
  Object* object = nullptr;  // 'L' and '['
  int64_t integer = 0;       // the integral types
};

// DroppedStreams.watch(stream, handle), as the host's Cleaner recorded it.
struct Watch {
  Object* stream;
  int32_t handle;
  std::string thread;
};

struct Thread;

// What the DLL receives as JNIEnv*: the table first, as JNI lays it out, then the host's own.
struct Env {
  const void* const* functions;
  Thread* thread;
  uint32_t magic;
};
inline constexpr uint32_t kEnvMagic = 0x4A4E4945;

struct Frame {
  int capacity = 16;  // the local references native code may have live without asking
  int live = 0;       // live references made in this frame (arguments not counted)
  bool reported = false;
  std::vector<uintptr_t> refs;
};

struct Thread {
  DWORD id = 0;
  std::string name;
  Env env{};
  std::vector<Frame> frames;
  size_t nativeBase = 0;  // frames below belong to the callers of the native method
  Object* pending = nullptr;
};

// A thrown Java exception as the Java caller sees it.
struct Thrown {
  std::string className;
  std::string message;
  explicit operator bool() const { return !className.empty(); }
  std::string Text() const { return className + ": " + message; }
};

class Vm {
 public:
  static Vm& Get();

  // The JNI function table (set up by jni_functions.cpp) and the JavaVM for JNI_OnLoad.
  const void* const* functions = nullptr;
  void* javaVm = nullptr;
  int implementedFunctions = 0;

  // Makes the calling OS thread a Java thread, with its own JNIEnv.
  Thread& AttachCurrentThread(const std::string& name);
  Thread* CurrentThread();

  const Class* FindClass(const std::string& name);
  Object* NewInstance(const char* className);
  Object* NewString(const std::u16string& chars);
  Object* NewByteArray(size_t length);
  Object* NewThrowable(const Class* type, const std::string& message);
  // Throws `className` (one of the host's classes) on `thread`.
  void Throw(Thread& thread, const char* className, const std::string& message);
  // The exception pending on `thread`, taken off it.
  Thrown TakePending(Thread& thread);

  // References. A new local reference in the thread's current frame.
  Ref NewLocal(Thread& thread, Object* object, const char* function, bool argument = false);
  Ref NewGlobal(Object* object);
  // The object behind `ref` (null for a null ref), or null after a failed check.
  Object* Resolve(Thread& thread, Ref ref, const char* function, bool* ok = nullptr);
  void DeleteLocal(Thread& thread, Ref ref, const char* function);
  void DeleteGlobal(Ref ref, const char* function);
  void PushFrame(Thread& thread, int capacity);
  void PopFrame(Thread& thread);

  // Pinned string characters and array elements, as handed out.
  enum class PinKind { kStringChars, kByteElements };
  void* Pin(Thread& thread, Object* object, PinKind kind);
  // False (after a failed check) when `pointer` was not handed out for `object` as `kind`.
  bool Unpin(Object* object, const void* pointer, PinKind kind, bool copyBack, bool release,
             const char* function);
  // Pins that `thread` took and has not given back, dropped: the count.
  size_t DropPinsOf(const Thread& thread);

  const FieldId* NewFieldId(const Class* owner, const std::string& name);
  bool IsFieldId(const void* id) const {
    return fieldIds_.count(static_cast<const FieldId*>(id)) != 0;
  }

  // The static method `name` of exactly `descriptor` declared by `type` or a superclass;
  // null when there is none.
  const MethodId* FindStaticMethod(const Class* type, const std::string& name,
                                   const std::string& descriptor) const;
  bool IsMethodId(const void* id) const;
  // Runs the Java body of a static method (on `thread`, which may be left with an exception).
  void RunStatic(Thread& thread, const MethodId& method, const std::vector<JavaValue>& args);

  // Every DroppedStreams.watch call so far.
  std::vector<Watch> watches;

  // A failed check: counted and printed at once.
  void CheckFailed(const char* function, const std::string& what);
  int checkFailures = 0;

  // Every JNI function the DLL called, with its count.
  std::map<std::string, uint64_t> used;

  std::recursive_mutex mutex;

 private:
  Vm();
  Class* DefineClass(const std::string& name, const Class* super,
                     std::vector<std::string> intFields = {});

  struct RefEntry {
    Object* object;
    Thread* thread;  // null for a global reference
    size_t frame;
    enum State { kLive, kDeleted, kPopped } state;
    bool argument;
  };
  struct PinEntry {
    Object* object;
    PinKind kind;
    const Thread* thread;
    size_t count;  // elements
    std::unique_ptr<uint8_t[]> block;
  };

  std::map<std::string, std::unique_ptr<Class>> classes_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Thread>> threads_;
  std::unordered_map<uintptr_t, RefEntry> refs_;
  uintptr_t nextRef_ = 0x1000;
  std::map<const void*, PinEntry> pins_;
  std::vector<std::unique_ptr<FieldId>> fieldIdStore_;
  std::set<const FieldId*> fieldIds_;
  std::vector<std::unique_ptr<MethodId>> methods_;
};

// Names of the host's classes.
inline constexpr const char* kInputStreamClass =
    "lumbra/backup/client/io/ExchangeVirtualFileInputStream";
inline constexpr const char* kOutputStreamClass =
    "lumbra/backup/client/io/ExchangeVirtualFileOutputStream";
inline constexpr const char* kEnumClass = "lumbra/backup/client/io/ExchangeVirtualEnum";
inline constexpr const char* kVerifierClass = "lumbra/backup/client/io/ExchangeBackupVerifier";
inline constexpr const char* kDroppedStreamsClass = "lumbra/backup/client/io/DroppedStreams";

// Installs the JNI function table into the Vm; returns the number of slots implemented.
int InstallJniFunctions(Vm& vm);

std::string Narrow(const std::u16string& text);
std::u16string Wide(const std::string& text);

}  // namespace jnihost
