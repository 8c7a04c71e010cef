// Owners of Win32 handles: a value and the traits that know how to close it.
#pragma once

#include "platform/scoped_generic.h"
#include "platform/win32/windows_api.h"

namespace tarvex::win32 {

template <typename Traits>
using ScopedHandle = ScopedGeneric<Traits>;

// Kernel objects: pipe ends, threads, events, files, tokens. Null and INVALID_HANDLE_VALUE
// both mean none (CreateFileW fails with the one, the other calls with the other).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Close(Value value) { ::CloseHandle(value); }
};
using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;

struct RegistryKeyTraits : NullIsInvalid<HKEY> {
  static void Close(Value value) { ::RegCloseKey(value); }
};
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;

struct ModuleTraits : NullIsInvalid<HMODULE> {
  static void Close(Value value) { ::FreeLibrary(value); }
};
using ScopedModule = ScopedHandle<ModuleTraits>;

// A buffer that FormatMessage allocated.
struct LocalMemoryTraits : NullIsInvalid<char*> {
  static void Close(Value value) { ::LocalFree(value); }
};
using ScopedLocalMemory = ScopedHandle<LocalMemoryTraits>;

}  // namespace tarvex::win32
