// The Exchange backup client libraries, located through the Exchange setup values in the
// registry, loaded at run time and bound into function tables. A table is loaded exactly
// when every one of its entries is bound; otherwise no entry may be called.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/edb_api.h"
#include "platform/ese_api.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// The full path of `libraryName` in the Exchange installation named by the registry value
// `valueName` under HKLM\SOFTWARE\Microsoft\Exchange\Setup, or `libraryName` itself.
std::string LocateClientLibrary(Os& os, const char* libraryName, const char* valueName);

class ClientLibrary {
 public:
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;
  ~ClientLibrary() { Unload(); }

  bool IsLoaded() const { return module_ != nullptr; }
  void Unload() { module_.reset(); }

  // The module's own "Error: (%08x) %.200s" text for a code; with `libraryOnly` false the
  // system's table is asked next. None when neither has a text.
  std::optional<std::string> LibraryErrorText(HRESULT code, bool libraryOnly) const;

 protected:
  // One export of a table: its name, and how its address is stored into the table's entry
  // (copied into the function pointer, never cast through void**).
  template <typename Table>
  struct Binding {
    const char* name;
    void (*store)(Table& table, void* address);
  };

  explicit ClientLibrary(Os& os) : os_(os) {}

  // Loads `path` and binds the names in order; the first missing name unloads the module
  // again and clears the entries, and the names after it are not looked up.
  template <typename Table, size_t N>
  void Bind(Table& table, const std::string& path, const Binding<Table> (&bindings)[N]) {
    if (!Load(path)) return;
    for (const Binding<Table>& binding : bindings) {
      void* address = Symbol(binding.name);
      if (address == nullptr) {
        Unload();
        for (const Binding<Table>& entry : bindings) entry.store(table, nullptr);
        return;
      }
      binding.store(table, address);
    }
  }

  template <typename Function>
  static void StoreEntry(Function* entry, void* address) {
    static_assert(std::is_pointer_v<Function> && sizeof(Function) == sizeof(void*),
                  "an entry is a function pointer of a data pointer's size");
    std::memcpy(entry, &address, sizeof(address));
  }

 private:
  bool Load(const std::string& path);
  void* Symbol(const char* name) const;

  Os& os_;
  std::unique_ptr<Module> module_;
};

#define TARVEX_PFN(name) decltype(&::name)

// ESEBCLI2.DLL, found through "ExchangeServerAdmin". Entries in binding order.
class EseBackupClient : public ClientLibrary {
 public:
  explicit EseBackupClient(Os& os);

  TARVEX_PFN(HrESEBackupRestoreGetRegistered) HrESEBackupRestoreGetRegistered = nullptr;
  TARVEX_PFN(ESEBackupRestoreFreeRegisteredInfo) ESEBackupRestoreFreeRegisteredInfo = nullptr;
  TARVEX_PFN(HrESEBackupPrepare) HrESEBackupPrepare = nullptr;
  TARVEX_PFN(HrESEBackupSetup) HrESEBackupSetup = nullptr;
  TARVEX_PFN(HrESEBackupTruncateLogs) HrESEBackupTruncateLogs = nullptr;
  TARVEX_PFN(HrESEBackupGetDependencyInfo) HrESEBackupGetDependencyInfo = nullptr;
  TARVEX_PFN(HrESEBackupOpenFile) HrESEBackupOpenFile = nullptr;
  TARVEX_PFN(HrESEBackupReadFile) HrESEBackupReadFile = nullptr;
  TARVEX_PFN(HrESEBackupCloseFile) HrESEBackupCloseFile = nullptr;
  TARVEX_PFN(HrESEBackupGetLogAndPatchFiles) HrESEBackupGetLogAndPatchFiles = nullptr;
  TARVEX_PFN(HrESEBackupGetTruncateLogFiles) HrESEBackupGetTruncateLogFiles = nullptr;
  TARVEX_PFN(ESEBackupFreeInstanceInfo) ESEBackupFreeInstanceInfo = nullptr;
  TARVEX_PFN(ESEBackupFree) ESEBackupFree = nullptr;
  TARVEX_PFN(HrESEBackupInstanceEnd) HrESEBackupInstanceEnd = nullptr;
  TARVEX_PFN(HrESEBackupEnd) HrESEBackupEnd = nullptr;
  TARVEX_PFN(HrESERestoreLoadEnvironment) HrESERestoreLoadEnvironment = nullptr;
  TARVEX_PFN(ESERestoreFreeEnvironment) ESERestoreFreeEnvironment = nullptr;
  TARVEX_PFN(HrESERestoreOpen) HrESERestoreOpen = nullptr;
  TARVEX_PFN(HrESERestoreReopen) HrESERestoreReopen = nullptr;
  TARVEX_PFN(ESERestoreFree) ESERestoreFree = nullptr;
  TARVEX_PFN(HrESERestoreClose) HrESERestoreClose = nullptr;
  TARVEX_PFN(HrESERestoreAddDatabase) HrESERestoreAddDatabase = nullptr;
  TARVEX_PFN(HrESERestoreGetEnvironment) HrESERestoreGetEnvironment = nullptr;
  TARVEX_PFN(HrESERestoreSaveEnvironment) HrESERestoreSaveEnvironment = nullptr;
  TARVEX_PFN(HrESERestoreComplete) HrESERestoreComplete = nullptr;
  TARVEX_PFN(HrESERestoreAddDatabaseNS) HrESERestoreAddDatabaseNS = nullptr;
  TARVEX_PFN(HrESERestoreOpenFile) HrESERestoreOpenFile = nullptr;
  TARVEX_PFN(HrESERestoreWriteFile) HrESERestoreWriteFile = nullptr;
  TARVEX_PFN(HrESERestoreCloseFile) HrESERestoreCloseFile = nullptr;
  TARVEX_PFN(HrESEBackupRestoreGetNodes) HrESEBackupRestoreGetNodes = nullptr;
  TARVEX_PFN(ESEBackupRestoreFreeNodes) ESEBackupRestoreFreeNodes = nullptr;
  TARVEX_PFN(HrESESnapshotStart) HrESESnapshotStart = nullptr;
  TARVEX_PFN(HrESESnapshotStop) HrESESnapshotStop = nullptr;
};

// EDBBCLI.DLL, found through "AdminDest". Entries in binding order.
class EdbBackupClient : public ClientLibrary {
 public:
  explicit EdbBackupClient(Os& os);

  TARVEX_PFN(HrBackupRead) HrBackupRead = nullptr;
  TARVEX_PFN(HrBackupClose) HrBackupClose = nullptr;
  TARVEX_PFN(HrBackupOpenFileW) HrBackupOpenFileW = nullptr;
  TARVEX_PFN(HrBackupTruncateLogs) HrBackupTruncateLogs = nullptr;
  TARVEX_PFN(HrBackupGetBackupLogsW) HrBackupGetBackupLogsW = nullptr;
  TARVEX_PFN(BackupFree) BackupFree = nullptr;
  TARVEX_PFN(HrBackupEnd) HrBackupEnd = nullptr;
  TARVEX_PFN(HrBackupGetDatabaseNamesW) HrBackupGetDatabaseNamesW = nullptr;
  TARVEX_PFN(HrBackupPrepareW) HrBackupPrepareW = nullptr;
  TARVEX_PFN(HrRestoreEnd) HrRestoreEnd = nullptr;
  TARVEX_PFN(HrRestoreRegisterComplete) HrRestoreRegisterComplete = nullptr;
  TARVEX_PFN(HrRestoreRegisterW) HrRestoreRegisterW = nullptr;
  TARVEX_PFN(HrRestoreGetDatabaseLocationsW) HrRestoreGetDatabaseLocationsW = nullptr;
  TARVEX_PFN(HrRestorePrepareW) HrRestorePrepareW = nullptr;
};

#undef TARVEX_PFN

}  // namespace tarvex
