// Loads a stand-in library as Tarvex does (dlopen, RTLD_NOW | RTLD_LOCAL) and binds its
// exports, for tests at the C interface.
#pragma once

#include <string>

#include "platform/ese_api.h"
#if defined(_WIN32)
#include "simulator/testing/module_messages.h"
#endif

namespace tarvex::sim::testing {

// Owns one loaded library and unloads it on destruction. Copying is deleted because two owners of
// one handle would both release it.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  // The result of Load is dropped here, so check loaded() before use.
  explicit LoadedLibrary(const std::string& pathOrName) { Load(pathOrName); }
  ~LoadedLibrary() { Unload(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Load(const std::string& pathOrName);
  void Unload();
  bool loaded() const { return handle_ != nullptr; }
  // Written only when a load fails and not cleared by a later success, so it means something only
  // right after a failure.
  const std::string& error() const { return error_; }
  // Null when nothing is loaded or the name isn't exported.
  void* Symbol(const char* name) const;
#if defined(_WIN32)
  // Loaded through the OS layer, as Tarvex loads it.
  Module* module() const { return static_cast<Module*>(handle_); }
#endif
  // Nothing checks F against the export: a wrong signature still compiles and goes wrong only at
  // the call.
  template <class F>
  F Bind(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  // A Module on Windows, elsewhere the handle from dlopen; null means not loaded.
  void* handle_ = nullptr;
  std::string error_;
};

// The ESEBCLI2.DLL exports that Tarvex calls, bound from a loaded library.
struct EseFunctions {
  // decltype takes each type from the declared prototype without evaluating it, so the tests
  // needn't link against the library, and a changed prototype changes the slot with it.
  decltype(&HrESEBackupRestoreGetRegistered) GetRegistered = nullptr;
  decltype(&ESEBackupRestoreFreeRegisteredInfo) FreeRegisteredInfo = nullptr;
  decltype(&HrESEBackupPrepare) Prepare = nullptr;
  decltype(&HrESEBackupSetup) Setup = nullptr;
  decltype(&HrESEBackupOpenFile) OpenFile = nullptr;
  decltype(&HrESEBackupReadFile) ReadFile = nullptr;
  decltype(&HrESEBackupCloseFile) CloseFile = nullptr;
  decltype(&HrESEBackupGetLogAndPatchFiles) GetLogAndPatchFiles = nullptr;
  decltype(&ESEBackupFree) Free = nullptr;
  decltype(&HrESEBackupTruncateLogs) TruncateLogs = nullptr;
  decltype(&HrESEBackupInstanceEnd) InstanceEnd = nullptr;
  decltype(&ESEBackupFreeInstanceInfo) FreeInstanceInfo = nullptr;
  decltype(&HrESEBackupEnd) End = nullptr;
  decltype(&HrESERestoreOpen) RestoreOpen = nullptr;
  decltype(&HrESERestoreAddDatabase) AddDatabase = nullptr;
  decltype(&HrESERestoreOpenFile) RestoreOpenFile = nullptr;
  decltype(&HrESERestoreWriteFile) RestoreWriteFile = nullptr;
  decltype(&HrESERestoreCloseFile) RestoreCloseFile = nullptr;
  decltype(&HrESERestoreGetEnvironment) GetEnvironment = nullptr;
  decltype(&HrESERestoreSaveEnvironment) SaveEnvironment = nullptr;
  decltype(&HrESERestoreComplete) Complete = nullptr;
  decltype(&ESERestoreFreeEnvironment) FreeEnvironment = nullptr;
  decltype(&HrESERestoreClose) RestoreClose = nullptr;
#if defined(_WIN32)
  // An object rather than a pointer, but it can be called with a code and compared with nullptr
  // just like the pointer in the other branch.
  ModuleMessages MessageTableLookup;
#else
  const char* (*MessageTableLookup)(uint32_t) = nullptr;
#endif

  // False when a name is missing.
  bool Bind(const LoadedLibrary& library);
};

}  // namespace tarvex::sim::testing
