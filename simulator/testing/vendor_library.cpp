/*
 * Loads a library, looks up its exports by name and fills a table of function pointers from them.
 * Windows goes through the OS layer's Module and other systems through dlopen, behind the same
 * three methods. Load must succeed before Bind can, and the bound pointers are good only while the
 * LoadedLibrary stays loaded.
 */
#include "simulator/testing/vendor_library.h"

#if defined(_WIN32)
#include <memory>

#include "platform/os.h"
#else
#include <dlfcn.h>  // a test helper: it loads libraries as the POSIX backend does
#endif

namespace tarvex::sim::testing {

#if defined(_WIN32)
// LoadLibraryA / GetProcAddress / FreeLibrary, through the OS layer as Tarvex calls them.
bool LoadedLibrary::Load(const std::string& pathOrName) {
  // Drops the earlier library first, so a failed load leaves nothing loaded rather than the old
  // one.
  Unload();
  std::unique_ptr<Module> module;
  const Win32Error error = Os::Default().LoadLibrary(pathOrName.c_str(), &module);
  if (error != win32::kSuccess || !module) {
    error_ = "LoadLibrary of " + pathOrName + " failed with error " + std::to_string(error.code());
    return false;
  }
  // Ownership passes to the untyped `handle_`; Unload deletes it from here on.
  handle_ = module.release();
  return true;
}

void LoadedLibrary::Unload() {
  // Goes through module() for the typed pointer, since deleting a void pointer is undefined.
  // Deleting null does nothing.
  delete module();
  handle_ = nullptr;
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? module()->Symbol(name) : nullptr;
}
#else
bool LoadedLibrary::Load(const std::string& pathOrName) {
  Unload();
  // RTLD_NOW resolves the library's function references at once, so a missing one fails here and
  // not in a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  handle_ = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "dlopen failed";
  }
  return handle_ != nullptr;
}

void LoadedLibrary::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}
#endif

bool EseFunctions::Bind(const LoadedLibrary& l) {
  bool ok = true;
  // Casts the address to the slot's own type, so the slot's declaration decides the signature. A
  // missing name clears `ok` but the binding goes on, leaving null only in the slots that weren't
  // found.
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(l.Symbol(name));
    ok = ok && slot != nullptr;
  };
  bind(GetRegistered, "HrESEBackupRestoreGetRegistered");
  bind(FreeRegisteredInfo, "ESEBackupRestoreFreeRegisteredInfo");
  bind(Prepare, "HrESEBackupPrepare");
  bind(Setup, "HrESEBackupSetup");
  bind(OpenFile, "HrESEBackupOpenFile");
  bind(ReadFile, "HrESEBackupReadFile");
  bind(CloseFile, "HrESEBackupCloseFile");
  bind(GetLogAndPatchFiles, "HrESEBackupGetLogAndPatchFiles");
  bind(Free, "ESEBackupFree");
  bind(TruncateLogs, "HrESEBackupTruncateLogs");
  bind(InstanceEnd, "HrESEBackupInstanceEnd");
  bind(FreeInstanceInfo, "ESEBackupFreeInstanceInfo");
  bind(End, "HrESEBackupEnd");
  bind(RestoreOpen, "HrESERestoreOpen");
  bind(AddDatabase, "HrESERestoreAddDatabase");
  bind(RestoreOpenFile, "HrESERestoreOpenFile");
  bind(RestoreWriteFile, "HrESERestoreWriteFile");
  bind(RestoreCloseFile, "HrESERestoreCloseFile");
  bind(GetEnvironment, "HrESERestoreGetEnvironment");
  bind(SaveEnvironment, "HrESERestoreSaveEnvironment");
  bind(Complete, "HrESERestoreComplete");
  bind(FreeEnvironment, "ESERestoreFreeEnvironment");
  bind(RestoreClose, "HrESERestoreClose");
#if defined(_WIN32)
  // Only a pointer to the module is kept, so messages too can be asked for only while the library
  // is loaded.
  MessageTableLookup.Attach(l.module());  // a message-table resource, found by FormatMessage
  ok = ok && l.loaded();
#else
  bind(MessageTableLookup, "MessageTableLookup");
#endif
  return ok;
}

}  // namespace tarvex::sim::testing
