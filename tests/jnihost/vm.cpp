/*
 * Models the part of a JVM that native code sees through JNI: classes, objects, references,
 * frames, pinned blocks, and field and method IDs. References are numbers looked up in refs_, not
 * pointers, so Resolve can tell a live one from one that was deleted, has outlived its frame or
 * belongs to another thread. Misuse ends in CheckFailed, which counts and prints it but lets the
 * native code go on. The object makers and the thread and exception calls that lock use one
 * recursive mutex; the reference, frame and pin methods leave locking to their callers.
 */
#include "tests/jnihost/vm.h"

#include <cstdio>
#include <cstring>

namespace jnihost {

namespace {

// Guard units behind pinned characters and elements: native code that writes past the end
// is caught when it gives them back.
constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuardByte = 0xA5;

}  // namespace

// The walk starts at the class itself, so a class counts as its own subclass.
bool Class::IsSubclassOf(const Class* other) const {
  for (const Class* c = this; c != nullptr; c = c->super) {
    if (c == other) return true;
  }
  return false;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Each byte becomes one unit with no UTF-8 decoding: the bytes C3 A9 give U+00C3 and U+00A9.
std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out += static_cast<char16_t>(c);
  return out;
}

Vm& Vm::Get() {
  static Vm* vm = new Vm();  // lives as long as the process: worker threads may outlast main
  return *vm;
}

// A superclass must be defined before its subclasses, because DefineClass takes its pointer. The
// chain built here is what IsSubclassOf and the inherited fields in NewInstance follow.
Vm::Vm() {
  Class* object = DefineClass("java/lang/Object", nullptr);
  DefineClass("java/lang/Class", object);
  DefineClass("java/lang/String", object);
  Class* throwable = DefineClass("java/lang/Throwable", object);
  Class* exception = DefineClass("java/lang/Exception", throwable);
  Class* io = DefineClass("java/io/IOException", exception);
  DefineClass("java/io/FileNotFoundException", io);
  Class* runtime = DefineClass("java/lang/RuntimeException", exception);
  Class* bounds = DefineClass("java/lang/IndexOutOfBoundsException", runtime);
  DefineClass("java/lang/ArrayIndexOutOfBoundsException", bounds);
  DefineClass("java/lang/ArrayStoreException", runtime);
  DefineClass("java/lang/NullPointerException", runtime);
  Class* error = DefineClass("java/lang/Error", throwable);
  Class* linkage = DefineClass("java/lang/LinkageError", error);
  DefineClass("java/lang/NoClassDefFoundError", linkage);
  Class* incompatible = DefineClass("java/lang/IncompatibleClassChangeError", linkage);
  DefineClass("java/lang/NoSuchFieldError", incompatible);
  DefineClass("java/lang/NoSuchMethodError", incompatible);
  DefineClass("java/lang/OutOfMemoryError", error);
  Class* input = DefineClass("java/io/InputStream", object);
  Class* output = DefineClass("java/io/OutputStream", object);
  DefineClass(kInputStreamClass, input, {"_nativeObjectPtr"});
  DefineClass(kOutputStreamClass, output, {"_nativeObjectPtr"});
  DefineClass(kEnumClass, object);
  DefineClass(kVerifierClass, object);
  const Class* dropped = DefineClass(kDroppedStreamsClass, object);
  methods_.push_back(
      std::make_unique<MethodId>(MethodId{dropped, "watch", "(Ljava/lang/Object;I)V"}));
  DefineClass("[B", object);
  DefineClass("[Ljava/lang/String;", object);
}

// classes_ owns the class and objects_ owns its mirror, the object that stands for the class in
// native code. Define a name once: a second definition would destroy the first Class while other
// pointers still refer to it.
Class* Vm::DefineClass(const std::string& name, const Class* super,
                       std::vector<std::string> intFields) {
  auto type = std::make_unique<Class>();
  type->name = name;
  type->super = super;
  type->intFields = std::move(intFields);
  Class* raw = type.get();
  classes_[name] = std::move(type);
  auto mirror = std::make_unique<Object>();
  mirror->kind = Kind::kClass;
  // java/lang/Object is defined before java/lang/Class exists, so its mirror falls back to Object
  // as its type. When Class itself is defined it is already in classes_, so its mirror is of type
  // Class.
  mirror->type = classes_.count("java/lang/Class") ? classes_["java/lang/Class"].get() : raw;
  mirror->classValue = raw;
  raw->mirror = mirror.get();
  objects_.push_back(std::move(mirror));
  return raw;
}

// Attaching twice is harmless: the second call returns the existing Thread and ignores the new
// name. Threads live on the heap, so the reference and env.thread stay valid when threads_ grows.
Thread& Vm::AttachCurrentThread(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (Thread* attached = CurrentThread()) return *attached;
  auto thread = std::make_unique<Thread>();
  thread->id = ::GetCurrentThreadId();
  thread->name = name;
  thread->env.functions = functions;
  thread->env.thread = thread.get();
  thread->env.magic = kEnvMagic;
  thread->frames.emplace_back();  // the thread's own (Java) frame
  threads_.push_back(std::move(thread));
  return *threads_.back();
}

// Returns null for a thread that was not attached.
Thread* Vm::CurrentThread() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const DWORD id = ::GetCurrentThreadId();
  for (auto& t : threads_) {
    if (t->id == id) return t.get();
  }
  return nullptr;
}

const Class* Vm::FindClass(const std::string& name) {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

// Takes the name of a class already defined; objects_ owns the result, and since this code only
// appends there, the raw pointer stays valid.
Object* Vm::NewInstance(const char* className) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto object = std::make_unique<Object>();
  object->kind = Kind::kInstance;
  object->type = FindClass(className);
  // Fields declared by superclasses are included, and start at 0 as in Java.
  for (const Class* c = object->type; c != nullptr; c = c->super) {
    for (const std::string& field : c->intFields) object->ints[field] = 0;
  }
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

Object* Vm::NewString(const std::u16string& chars) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto object = std::make_unique<Object>();
  object->kind = Kind::kString;
  object->type = FindClass("java/lang/String");
  object->chars = chars;
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

Object* Vm::NewByteArray(size_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto object = std::make_unique<Object>();
  object->kind = Kind::kByteArray;
  object->type = FindClass("[B");
  object->bytes.assign(length, 0);
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

Object* Vm::NewThrowable(const Class* type, const std::string& message) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto object = std::make_unique<Object>();
  object->kind = Kind::kThrowable;
  object->type = type;
  object->message = message;
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

// Replaces an exception that is already pending.
void Vm::Throw(Thread& thread, const char* className, const std::string& message) {
  thread.pending = NewThrowable(FindClass(className), message);
}

// Copies the class name and message out and clears the exception, so the next native call starts
// without one. With nothing pending the result is a default Thrown.
Thrown Vm::TakePending(Thread& thread) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Thrown thrown;
  if (thread.pending != nullptr) {
    thrown.className = thread.pending->type->name;
    thrown.message = thread.pending->message;
    thread.pending = nullptr;
  }
  return thrown;
}

// A null object gives a null reference. References made for the arguments of a native call belong
// to the frame too, but do not count towards its capacity.
Ref Vm::NewLocal(Thread& thread, Object* object, const char* function, bool argument) {
  if (object == nullptr) return nullptr;
  Frame& frame = thread.frames.back();
  const uintptr_t ref = nextRef_;
  nextRef_ += 8;  // never reused: a stale reference stays recognisable
  refs_[ref] = RefEntry{object, &thread, thread.frames.size() - 1, RefEntry::kLive, argument};
  frame.refs.push_back(ref);
  // The order of the tests matters: `live` is raised before `reported` is looked at, so the count
  // stays right after the first report. With a capacity of 20, the 21st live reference is reported
  // and a 22nd is not.
  if (!argument && ++frame.live > frame.capacity && !frame.reported) {
    frame.reported = true;
    CheckFailed(function, std::to_string(frame.live) + " local references live, more than the " +
                              std::to_string(frame.capacity) +
                              " guaranteed without EnsureLocalCapacity or PushLocalFrame");
  }
  return reinterpret_cast<Ref>(ref);
}

Ref Vm::NewGlobal(Object* object) {
  if (object == nullptr) return nullptr;
  const uintptr_t ref = nextRef_ | 4;  // globals are told apart by bit 2
  nextRef_ += 8;
  // The null thread is what marks an entry as global for Resolve, DeleteLocal and DeleteGlobal.
  refs_[ref] = RefEntry{object, nullptr, 0, RefEntry::kLive, false};
  return reinterpret_cast<Ref>(ref);
}

// A null reference and a bad one both come back as null; `ok` separates them, staying true for
// null and turning false after a failed check. What null means is left to the caller.
Object* Vm::Resolve(Thread& thread, Ref ref, const char* function, bool* ok) {
  if (ok != nullptr) *ok = true;
  if (ref == nullptr) return nullptr;
  auto fail = [&](const std::string& what) -> Object* {
    if (ok != nullptr) *ok = false;
    CheckFailed(function, what);
    return nullptr;
  };
  auto it = refs_.find(reinterpret_cast<uintptr_t>(ref));
  if (it == refs_.end()) return fail("not a reference that the JVM handed out");
  const RefEntry& entry = it->second;
  if (entry.state == RefEntry::kDeleted) return fail("local reference used after DeleteLocalRef");
  if (entry.state == RefEntry::kPopped) {
    return fail("local reference used after its frame ended (kept beyond the native call?)");
  }
  // Global references have no thread and pass this test from anywhere.
  if (entry.thread != nullptr && entry.thread != &thread) {
    return fail("local reference of thread '" + entry.thread->name + "' used on thread '" +
                thread.name + "'");
  }
  return entry.object;
}

// The entry stays in refs_ marked as deleted, so a later use or a second delete can be named for
// what it is.
void Vm::DeleteLocal(Thread& thread, Ref ref, const char* function) {
  if (ref == nullptr) return;
  auto it = refs_.find(reinterpret_cast<uintptr_t>(ref));
  if (it == refs_.end() || it->second.thread == nullptr) {
    CheckFailed(function, "not a local reference");
    return;
  }
  RefEntry& entry = it->second;
  if (entry.state != RefEntry::kLive) {
    CheckFailed(function, entry.state == RefEntry::kDeleted
                              ? "local reference deleted twice"
                              : "local reference deleted after its frame ended");
    return;
  }
  if (entry.thread != &thread) {
    CheckFailed(function, "local reference of another thread");
    return;
  }
  entry.state = RefEntry::kDeleted;
  // Lowers the count of the frame that made the reference, not the current one: made in frame 1
  // and deleted inside a pushed frame 2, it frees a place in frame 1.
  if (!entry.argument && entry.frame < thread.frames.size()) --thread.frames[entry.frame].live;
}

void Vm::DeleteGlobal(Ref ref, const char* function) {
  if (ref == nullptr) return;
  auto it = refs_.find(reinterpret_cast<uintptr_t>(ref));
  if (it == refs_.end() || it->second.thread != nullptr || it->second.state != RefEntry::kLive) {
    CheckFailed(function, "not a live global reference");
    return;
  }
  it->second.state = RefEntry::kDeleted;
}

void Vm::PushFrame(Thread& thread, int capacity) {
  Frame frame;
  frame.capacity = capacity;
  thread.frames.push_back(frame);
}

// References already deleted keep that state, so a later use is reported as use after
// DeleteLocalRef and not as use after the frame.
void Vm::PopFrame(Thread& thread) {
  for (uintptr_t ref : thread.frames.back().refs) {
    RefEntry& entry = refs_[ref];
    if (entry.state == RefEntry::kLive) entry.state = RefEntry::kPopped;
  }
  thread.frames.pop_back();
}

// Hands out a copy followed by the guard, not the object's own storage. For the string "abc" that
// is 6 bytes of characters and 16 of guard, 22 in all. An empty object still gets a block of its
// own, so its pointer is a usable key in pins_.
void* Vm::Pin(Thread& thread, Object* object, PinKind kind) {
  const size_t unit = kind == PinKind::kStringChars ? sizeof(char16_t) : 1;
  const size_t count = kind == PinKind::kStringChars ? object->chars.size() : object->bytes.size();
  auto block = std::make_unique<uint8_t[]>(count * unit + kGuardBytes);
  if (kind == PinKind::kStringChars) {
    std::memcpy(block.get(), object->chars.data(), count * unit);
  } else {
    std::memcpy(block.get(), object->bytes.data(), count);
  }
  std::memset(block.get() + count * unit, kGuardByte, kGuardBytes);
  void* pointer = block.get();
  pins_[pointer] = PinEntry{object, kind, &thread, count, std::move(block)};
  return pointer;
}

// Address, kind and object must all match the pin. `copyBack` and `release` are separate because
// JNI's release modes combine them differently: 0 does both, JNI_COMMIT just copies, JNI_ABORT
// just frees. Damage to the guard is reported, but the result is still true.
bool Vm::Unpin(Object* object, const void* pointer, PinKind kind, bool copyBack, bool release,
               const char* function) {
  auto it = pins_.find(pointer);
  if (it == pins_.end() || it->second.kind != kind || it->second.object != object) {
    CheckFailed(
        function,
        kind == PinKind::kStringChars
            ? "releases characters that GetStringChars did not hand out for this string"
            : "releases elements that GetByteArrayElements did not hand out for this array");
    return false;
  }
  PinEntry& pin = it->second;
  const size_t unit = kind == PinKind::kStringChars ? sizeof(char16_t) : 1;
  const uint8_t* guard = pin.block.get() + pin.count * unit;
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (guard[i] != kGuardByte) {
      CheckFailed(function, "native code wrote past the end of the pinned block");
      // One report per release, however many guard bytes were changed.
      break;
    }
  }
  // Java strings are immutable, so changes to pinned characters are not written back.
  if (copyBack && kind == PinKind::kByteElements) {
    std::memcpy(object->bytes.data(), pin.block.get(), pin.count);
  }
  // Must come last, since it frees the block that `pin` and `guard` refer to. Releasing the same
  // pointer again then fails the lookup above.
  if (release) pins_.erase(it);
  return true;
}

// Returns how many blocks the thread still held and frees them, so that one forgotten release is
// not counted again later.
size_t Vm::DropPinsOf(const Thread& thread) {
  size_t n = 0;
  for (auto it = pins_.begin(); it != pins_.end();) {
    if (it->second.thread == &thread) {
      ++n;
      it = pins_.erase(it);
    } else {
      ++it;
    }
  }
  return n;
}

// Asking again for the same owner and name gives the same pointer, so native code may cache it.
const FieldId* Vm::NewFieldId(const Class* owner, const std::string& name) {
  for (const auto& id : fieldIdStore_) {
    if (id->owner == owner && id->name == name) return id.get();
  }
  fieldIdStore_.push_back(std::make_unique<FieldId>(FieldId{owner, name}));
  fieldIds_.insert(fieldIdStore_.back().get());
  return fieldIdStore_.back().get();
}

// Name and descriptor must match exactly, while `type` may be a subclass of the method's owner, as
// static methods are inherited. Null means no such method.
const MethodId* Vm::FindStaticMethod(const Class* type, const std::string& name,
                                     const std::string& descriptor) const {
  for (const auto& method : methods_) {
    if (method->name == name && method->descriptor == descriptor &&
        type->IsSubclassOf(method->owner)) {
      return method.get();
    }
  }
  return nullptr;
}

bool Vm::IsMethodId(const void* id) const {
  for (const auto& method : methods_) {
    if (method.get() == id) return true;
  }
  return false;
}

// A method other than watch does nothing here. For watch, `args` must hold the object and the int,
// in the order of its descriptor.
void Vm::RunStatic(Thread& thread, const MethodId& method, const std::vector<JavaValue>& args) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (method.owner->name == kDroppedStreamsClass && method.name == "watch") {
    // Cleaner.register(stream, ...) throws on a null object.
    if (args[0].object == nullptr) {
      Throw(thread, "java/lang/NullPointerException", "obj");
      return;
    }
    watches.push_back(Watch{args[0].object, static_cast<int32_t>(args[1].integer), thread.name});
  }
}

// May be called with the mutex already held, which the recursive lock allows. Flushing gets the
// message out even if the misuse crashes the process next.
void Vm::CheckFailed(const char* function, const std::string& what) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ++checkFailures;
  std::fprintf(stderr, "jnihost: JNI CHECK FAILED in %s: %s\n", function, what.c_str());
  std::fflush(stderr);
}

}  // namespace jnihost
