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

// Each library's entries, in binding order: one list for the table's members and its
// bindings.
#define TARVEX_ESE_ENTRIES(X)           \
  X(HrESEBackupRestoreGetRegistered)    \
  X(ESEBackupRestoreFreeRegisteredInfo) \
  X(HrESEBackupPrepare)                 \
  X(HrESEBackupSetup)                   \
  X(HrESEBackupTruncateLogs)            \
  X(HrESEBackupGetDependencyInfo)       \
  X(HrESEBackupOpenFile)                \
  X(HrESEBackupReadFile)                \
  X(HrESEBackupCloseFile)               \
  X(HrESEBackupGetLogAndPatchFiles)     \
  X(HrESEBackupGetTruncateLogFiles)     \
  X(ESEBackupFreeInstanceInfo)          \
  X(ESEBackupFree)                      \
  X(HrESEBackupInstanceEnd)             \
  X(HrESEBackupEnd)                     \
  X(HrESERestoreLoadEnvironment)        \
  X(ESERestoreFreeEnvironment)          \
  X(HrESERestoreOpen)                   \
  X(HrESERestoreReopen)                 \
  X(ESERestoreFree)                     \
  X(HrESERestoreClose)                  \
  X(HrESERestoreAddDatabase)            \
  X(HrESERestoreGetEnvironment)         \
  X(HrESERestoreSaveEnvironment)        \
  X(HrESERestoreComplete)               \
  X(HrESERestoreAddDatabaseNS)          \
  X(HrESERestoreOpenFile)               \
  X(HrESERestoreWriteFile)              \
  X(HrESERestoreCloseFile)              \
  X(HrESEBackupRestoreGetNodes)         \
  X(ESEBackupRestoreFreeNodes)          \
  X(HrESESnapshotStart)                 \
  X(HrESESnapshotStop)

#define TARVEX_EDB_ENTRIES(X)       \
  X(HrBackupRead)                   \
  X(HrBackupClose)                  \
  X(HrBackupOpenFileW)              \
  X(HrBackupTruncateLogs)           \
  X(HrBackupGetBackupLogsW)         \
  X(BackupFree)                     \
  X(HrBackupEnd)                    \
  X(HrBackupGetDatabaseNamesW)      \
  X(HrBackupPrepareW)               \
  X(HrRestoreEnd)                   \
  X(HrRestoreRegisterComplete)      \
  X(HrRestoreRegisterW)             \
  X(HrRestoreGetDatabaseLocationsW) \
  X(HrRestorePrepareW)

#define TARVEX_ENTRY(name) decltype(&::name) name = nullptr;

// ESEBCLI2.DLL, found through "ExchangeServerAdmin". Entries in binding order.
class EseBackupClient : public ClientLibrary {
 public:
  explicit EseBackupClient(Os& os);

  TARVEX_ESE_ENTRIES(TARVEX_ENTRY)
};

// EDBBCLI.DLL, found through "AdminDest". Entries in binding order.
class EdbBackupClient : public ClientLibrary {
 public:
  explicit EdbBackupClient(Os& os);

  TARVEX_EDB_ENTRIES(TARVEX_ENTRY)
};

#undef TARVEX_ENTRY

}  // namespace tarvex
