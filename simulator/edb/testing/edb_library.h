// For the tests of EDBBCLI.DLL: the library loaded as Tarvex loads it (through the OS layer),
// its exports bound, and a few conversations driven through them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/edb_api.h"
#include "platform/os.h"
#if defined(_WIN32)
#include "simulator/testing/module_messages.h"
#endif

namespace tarvex::sim::edb::testing {

struct EdbLibrary {
  std::unique_ptr<Module> module;
  decltype(&::HrBackupRead) Read = nullptr;
  decltype(&::HrBackupClose) Close = nullptr;
  decltype(&::HrBackupOpenFileW) OpenFile = nullptr;
  decltype(&::HrBackupTruncateLogs) TruncateLogs = nullptr;
  decltype(&::HrBackupGetBackupLogsW) GetBackupLogs = nullptr;
  decltype(&::BackupFree) Free = nullptr;
  decltype(&::HrBackupEnd) End = nullptr;
  decltype(&::HrBackupGetDatabaseNamesW) GetDatabaseNames = nullptr;
  decltype(&::HrBackupPrepareW) Prepare = nullptr;
  decltype(&::HrRestoreEnd) RestoreEnd = nullptr;
  decltype(&::HrRestoreRegisterComplete) RegisterComplete = nullptr;
  decltype(&::HrRestoreRegisterW) Register = nullptr;
  decltype(&::HrRestoreGetDatabaseLocationsW) GetLocations = nullptr;
  decltype(&::HrRestorePrepareW) RestorePrepare = nullptr;
#if defined(_WIN32)
  sim::testing::ModuleMessages Lookup;
#else
  MessageTableLookupFn Lookup = nullptr;
#endif

  // Loads `path` (a bare name or a path) and binds every export; false when any is missing.
  bool Load(const std::string& path);
  // By the path in TARVEX_SIM_DIR; fails the test when it can't.
  static EdbLibrary Built();

 private:
  bool BindMessages(Module& module);
};

// One entry of a list of the library: its code unit, then its name.
struct Entry {
  uint16_t code = 0;
  std::string name;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> Entries(const char16_t* list);

// A backup run through the library as the Exchange 5.5 provider runs it.
struct BackupResult {
  int32_t result = 0;
  std::vector<Entry> databases;
  std::vector<Entry> logs;
  std::map<std::string, std::vector<uint8_t>> bytes;  // by name
  uint32_t largestPiece = 0;
};
BackupResult RunBackup(const EdbLibrary& edb, const std::string& server,
                       const std::string& component, bool logsOnly, bool truncate);

// The call names of an EDB trace, in order ("HrBackupPrepareW", "CLIENT-FAULT", ...).
std::vector<std::string> CallNames(const std::vector<std::string>& traceLines);

}  // namespace tarvex::sim::edb::testing
