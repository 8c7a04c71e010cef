/*
 * Binds the table of native methods to the DLL's exports and supplies the checks made around each
 * call. Load builds the mangled names, looks them up, compares the export directory with the table
 * in the other direction and runs JNI_OnLoad; Unload runs the matching hook. During a call,
 * EnterNative opens a frame of local references, Argument and ResultObject translate between
 * objects and references, and LeaveNative closes the frame after checking what was left behind.
 * The functions that touch the shared Vm state take its mutex, since several Java threads may be
 * in native code at once.
 */
#include "tests/jnihost/native_methods.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

namespace jnihost {

namespace {

// Atomic because calls come from several threads without a common lock. CallNative counts here;
// the load and unload hooks bypass it and are not included.
std::atomic<uint64_t> entryCalls{0};

// The JNI name mangling: '/' becomes '_', and '_', ';', '[' and other characters escapes.
std::string Mangle(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '/') {
      out += '_';
    } else if (c == '_') {
      out += "_1";
    } else if (c == ';') {
      out += "_2";
    } else if (c == '[') {
      out += "_3";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      // Holds "_0", four hex digits and the terminator, 7 bytes in all: '$' (0x24) becomes
      // "_00024".
      char escape[8];
      std::snprintf(escape, sizeof escape, "_0%04x", static_cast<unsigned char>(c));
      out += escape;
    }
  }
  return out;
}

// Words the parameters of `descriptor` take on the stack (long and double: two).
int ParameterWords(const char* descriptor) {
  int words = 0;
  // Starts behind the '(' and needs a well-formed descriptor, as the ')' is what ends the loop.
  // "([BII)I" gives 3 words, "(J)J" gives 2.
  for (const char* p = descriptor + 1; *p != ')'; ++p) {
    if (*p == 'J' || *p == 'D') {
      words += 2;
      continue;
    }
    // An array or object is one reference, whatever it holds. The brackets are skipped after
    // counting, so the J in "[J" isn't taken for a two-word long, and a class name is jumped over
    // up to its ';'.
    ++words;
    while (*p == '[') ++p;
    if (*p == 'L') p = std::strchr(p, ';');
  }
  return words;
}

std::string Parameters(const char* descriptor) {
  const char* end = std::strchr(descriptor, ')');
  return std::string(descriptor + 1, end);
}

// The names in the module's export directory.
std::vector<std::string> ExportedNames(HMODULE module) {
  std::vector<std::string> names;
  // A module handle is the address where the image is mapped, so the relative addresses in its
  // headers can be added to it directly.
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0) return names;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // Walks the name table, so functions exported by ordinal alone don't appear.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(base + rvas[i]));
  }
  return names;
}

}  // namespace

uint64_t EntryPointCalls() { return entryCalls.load(); }

// Returns the first hit and stores its spelling in `found`, which stays untouched when nothing
// matches. For readBytes "([BII)I", words is 2 + 3 = 5, so the suffix is "@20" and the long part
// is "___3BII".
void* NativeLibrary::Lookup(const std::string& pureName, const std::string& longName, int words,
                            std::string* found) const {
  // HotSpot's order on 32-bit Windows: short, then long name with the stdcall decoration
  // ("_" before, "@" and the argument bytes after), then both again without it.
  const std::string suffix = "@" + std::to_string(words * 4);
  const std::string candidates[] = {"_" + pureName + suffix, "_" + pureName + longName + suffix,
                                    pureName, pureName + longName};
  for (const std::string& name : candidates) {
    if (void* address = reinterpret_cast<void*>(::GetProcAddress(module_, name.c_str()))) {
      *found = name;
      return address;
    }
  }
  return nullptr;
}

bool NativeLibrary::Load(const std::wstring& path) {
  module_ = ::LoadLibraryW(path.c_str());
  if (module_ == nullptr) {
    std::fprintf(stderr, "jnihost: FAILED: LoadLibrary of the DLL failed with %lu\n",
                 ::GetLastError());
    return false;
  }
  // Problems found from here on clear this flag without returning, so one run prints them all.
  bool complete = true;
  for (const NativeMethod& method : kNativeMethods) {
    BoundMethod bound;
    bound.method = &method;
    // The 2 stands for the JNIEnv pointer and the object or class that precede the declared
    // parameters.
    bound.argumentWords = 2 + ParameterWords(method.descriptor);
    const std::string pure = "Java_" + Mangle(method.className) + "_" + Mangle(method.name);
    bound.address = Lookup(pure, "__" + Mangle(Parameters(method.descriptor)), bound.argumentWords,
                           &bound.exportName);
    if (bound.address == nullptr) {
      std::fprintf(stderr, "jnihost: FAILED: no entry point for %s.%s%s (UnsatisfiedLinkError)\n",
                   method.className, method.name, method.descriptor);
      complete = false;
    }
    methods_.push_back(bound);
  }
  // A native method the DLL exports and the table lacks: the table must grow with the DLL.
  for (const std::string& name : ExportedNames(module_)) {
    if (name.rfind("Java_", 0) != 0 && name.rfind("_Java_", 0) != 0) continue;
    bool known = false;
    // Compares with the exact spelling that Lookup bound, decoration included.
    for (const BoundMethod& bound : methods_) known = known || bound.exportName == name;
    if (!known) {
      std::fprintf(stderr, "jnihost: FAILED: the DLL exports %s, which kNativeMethods lacks\n",
                   name.c_str());
      complete = false;
    }
  }
  // The JVM runs JNI_OnLoad right after loading, on the loading thread.
  std::string found;
  if (void* onLoad = Lookup("JNI_OnLoad", "", 2, &found)) {
    using OnLoad = int32_t(JNIHOST_ENTRY*)(void*, void*);
    intptr_t moved = 0;
    const int32_t version = internal::StackCheckedCall<int32_t, void*, void*>(
        &moved, reinterpret_cast<OnLoad>(onLoad), Vm::Get().javaVm, nullptr);
    if (moved != 0)
      Vm::Get().CheckFailed("JNI_OnLoad", "stack pointer moved by " + std::to_string(moved));
    // The comparison is signed, so JNI_ERR (-1) falls below the lower bound and is refused as
    // well.
    if (version < 0x00010001 || version > 0x000a0000) {
      std::fprintf(stderr, "jnihost: FAILED: JNI_OnLoad answers version %08x\n",
                   static_cast<unsigned>(version));
      complete = false;
    }
    std::printf("jnihost: JNI_OnLoad (%s) answered %08x\n", found.c_str(),
                static_cast<unsigned>(version));
  }
  return complete;
}

void NativeLibrary::Unload() {
  std::string found;
  if (void* onUnload = Lookup("JNI_OnUnload", "", 2, &found)) {
    using OnUnload = void(JNIHOST_ENTRY*)(void*, void*);
    intptr_t moved = 0;
    internal::StackCheckedCall<void, void*, void*>(&moved, reinterpret_cast<OnUnload>(onUnload),
                                                   Vm::Get().javaVm, nullptr);
    if (moved != 0)
      Vm::Get().CheckFailed("JNI_OnUnload", "stack pointer moved by " + std::to_string(moved));
    std::printf("jnihost: JNI_OnUnload (%s) returned\n", found.c_str());
  }
}

// Matches class and method name but not the descriptor, so two overloads in the table would both
// give the first. The reference points into methods_ and holds while that vector isn't changed. An
// unknown name ends the process.
const BoundMethod& NativeLibrary::Find(const char* className, const char* name) const {
  for (const BoundMethod& bound : methods_) {
    if (std::strcmp(bound.method->className, className) == 0 &&
        std::strcmp(bound.method->name, name) == 0) {
      return bound;
    }
  }
  std::fprintf(stderr, "jnihost: FAILED: the host has no native method %s.%s\n", className, name);
  ::ExitProcess(5);
}

namespace internal {

void CountCall() { ++entryCalls; }

void CheckStack(const BoundMethod& method, intptr_t moved) {
  if (moved == 0) return;
  // Once per method: every call of it would say the same.
  static std::set<const BoundMethod*> reported;
  std::lock_guard<std::recursive_mutex> lock(Vm::Get().mutex);
  // A repeat prints nothing but still counts, so a later scenario that hits the same method is
  // marked as failed too.
  if (!reported.insert(&method).second) {
    ++Vm::Get().checkFailures;
    return;
  }
  Vm::Get().CheckFailed(method.exportName.c_str(),
                        "the stack pointer moved by " + std::to_string(moved) +
                            " bytes across the call: the entry point does not use the stdcall "
                            "convention the JVM calls it with");
}

void EnterNative(Thread& thread, const BoundMethod& method) {
  Vm& vm = Vm::Get();
  std::lock_guard<std::recursive_mutex> lock(vm.mutex);
  if (thread.id != ::GetCurrentThreadId()) {
    vm.CheckFailed(method.method->name, "the host calls it on a thread that is not the caller's");
  }
  if (thread.pending != nullptr) {
    vm.CheckFailed(method.method->name, "the host calls it with an exception pending");
  }
  vm.PushFrame(thread, 16);
  // Index of the frame just pushed, the mark LeaveNative measures against. With one frame before
  // the call it becomes 1, and a clean return finds 1 + 1 = 2 frames.
  thread.nativeBase = thread.frames.size() - 1;
}

void LeaveNative(Thread& thread, const BoundMethod& method) {
  Vm& vm = Vm::Get();
  std::lock_guard<std::recursive_mutex> lock(vm.mutex);
  const char* name = method.exportName.c_str();
  if (const size_t pins = vm.DropPinsOf(thread); pins != 0) {
    vm.CheckFailed(name, "returned with " + std::to_string(pins) +
                             " string characters or array elements not released");
  }
  // Must come before the popping below, which removes the evidence. With a base of 1 and 4 frames,
  // 4 - 1 - 1 = 2 are reported.
  if (thread.frames.size() != thread.nativeBase + 1) {
    vm.CheckFailed(name, "returned with " +
                             std::to_string(thread.frames.size() - thread.nativeBase - 1) +
                             " local frames still pushed");
  }
  while (thread.frames.size() > thread.nativeBase) vm.PopFrame(thread);
  thread.nativeBase = 0;
}

Ref Argument(Thread& thread, Object* object) {
  Vm& vm = Vm::Get();
  std::lock_guard<std::recursive_mutex> lock(vm.mutex);
  return vm.NewLocal(thread, object, "(argument)", true);
}

// Has to run before LeaveNative: the returned local reference belongs to the frame that
// LeaveNative pops.
Object* ResultObject(Thread& thread, Ref ref, const BoundMethod& method) {
  Vm& vm = Vm::Get();
  std::lock_guard<std::recursive_mutex> lock(vm.mutex);
  return vm.Resolve(thread, ref, method.exportName.c_str());
}

}  // namespace internal
}  // namespace jnihost
