/*
 * Loads the EDB client library, binds its exports to the function pointers of EdbLibrary and runs
 * whole backups through them. RunBackup goes from Prepare through the databases and the logs to
 * End, and keeps the first failure as its result. Entries decodes the lists the library hands out,
 * and CallNames reduces a trace to its sequence of calls.
 */
#include "simulator/edb/testing/edb_library.h"

#include <gtest/gtest.h>

#include "simulator/testing/sim_fixture.h"
#include "simulator/text.h"

namespace tarvex::sim::edb::testing {

namespace {

template <class F>
bool Bind(Module& module, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(module.Symbol(name));
  return *slot != nullptr;
}

}  // namespace

// The chain stops at the first export not found, which leaves that slot and the later ones null.
bool EdbLibrary::Load(const std::string& path) {
  if (Os::Default().LoadLibrary(path.c_str(), &module) != win32::kSuccess || !module) return false;
  Module& m = *module;
  return Bind(m, "HrBackupRead", &Read) && Bind(m, "HrBackupClose", &Close) &&
         Bind(m, "HrBackupOpenFileW", &OpenFile) &&
         Bind(m, "HrBackupTruncateLogs", &TruncateLogs) &&
         Bind(m, "HrBackupGetBackupLogsW", &GetBackupLogs) && Bind(m, "BackupFree", &Free) &&
         Bind(m, "HrBackupEnd", &End) && Bind(m, "HrBackupGetDatabaseNamesW", &GetDatabaseNames) &&
         Bind(m, "HrBackupPrepareW", &Prepare) && Bind(m, "HrRestoreEnd", &RestoreEnd) &&
         Bind(m, "HrRestoreRegisterComplete", &RegisterComplete) &&
         Bind(m, "HrRestoreRegisterW", &Register) &&
         Bind(m, "HrRestoreGetDatabaseLocationsW", &GetLocations) &&
         Bind(m, "HrRestorePrepareW", &RestorePrepare) && BindMessages(m);
}

bool EdbLibrary::BindMessages(Module& module) {
#if defined(_WIN32)
  // Attaches the Module object itself, which the unique_ptr owns, so its address holds when Built
  // returns the EdbLibrary by value.
  Lookup.Attach(&module);  // a message-table resource, found by FormatMessage
  return true;
#else
  return Bind(module, "MessageTableLookup", &Lookup);
#endif
}

EdbLibrary EdbLibrary::Built() {
  EdbLibrary edb;
  std::string path = sim::testing::SimNetwork::EdbLibraryPath().string();
  EXPECT_TRUE(edb.Load(path)) << "cannot load " << path;
  return edb;
}

std::vector<Entry> Entries(const char16_t* list) {
  std::vector<Entry> entries;
  for (const auto& e : SplitMultiString(list)) {
    // The first code unit is the type code and the rest is the name: units 4, 'a', 'b' become {4,
    // "ab"}.
    entries.push_back({static_cast<uint16_t>(e[0]), ToUtf8(std::u16string_view(e).substr(1))});
  }
  return entries;
}

BackupResult RunBackup(const EdbLibrary& edb, const std::string& server,
                       const std::string& component, bool logsOnly, bool truncate) {
  BackupResult r;
  void* context = nullptr;
  std::u16string s = ToUtf16(server), c = ToUtf16(component);
  r.result = edb.Prepare(s.c_str(), c.c_str(), logsOnly ? 1 : 0, logsOnly ? 2 : 1, &context);
  // Without a prepared context there is nothing to end, so this is the one return that skips End.
  if (r.result < 0) return r;
  // Reports through r.result, and the first failure leaves the remaining entries unread.
  auto backUp = [&](const std::vector<Entry>& entries) {
    std::vector<uint8_t> buffer(65536);
    for (const auto& e : entries) {
      uint64_t size = 0;
      std::u16string name = ToUtf16(e.name);
      r.result = edb.OpenFile(context, name.c_str(), 65536, &size);
      if (r.result < 0) return;
      // Made before any read, so an empty file still has an entry in r.bytes.
      auto& bytes = r.bytes[e.name];
      // A file of 150000 bytes is asked for as 65536, 65536 and 18928.
      for (uint64_t left = size; left > 0;) {
        uint32_t delivered = 0;
        uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(left, buffer.size()));
        r.result = edb.Read(context, buffer.data(), ask, &delivered);
        // A successful read of nothing must also leave the loop, or it would never end. The file
        // is still closed below.
        if (r.result < 0 || delivered == 0) break;
        r.largestPiece = std::max(r.largestPiece, delivered);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + delivered);
        left -= delivered;
      }
      if (size != 0) {
        int32_t closed = edb.Close(context);
        // A failed read outranks whatever the close returns.
        if (r.result >= 0) r.result = closed;
      }
      if (r.result < 0) return;
    }
  };
  uint32_t size = 0;
  if (!logsOnly) {
    char16_t* list = nullptr;
    r.result = edb.GetDatabaseNames(context, &list, &size);
    if (r.result >= 0) {
      r.databases = Entries(list);
      backUp(r.databases);
      // Entries has copied the names, so the list can go even when reading the files failed.
      edb.Free(list);
    }
  }
  if (r.result >= 0) {
    char16_t* list = nullptr;
    r.result = edb.GetBackupLogs(context, &list, &size);
    if (r.result >= 0) {
      r.logs = Entries(list);
      backUp(r.logs);
      // Truncation waits until every listed log was read, because it deletes logs that the backup
      // must hold.
      if (r.result >= 0 && truncate) r.result = edb.TruncateLogs(context);
      edb.Free(list);
    }
  }
  // Runs after a failure too, so that the conversation doesn't stay open.
  int32_t ended = edb.End(context);
  if (r.result >= 0) r.result = ended;
  return r;
}

std::vector<std::string> CallNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& line : lines) {
    // "EDB p1 c2 Name(..." or "EDB p1 c2 CLIENT-FAULT ..."
    size_t start = 0;
    // Moves past three spaces: in "EDB p1 c2 Name(" start goes 0, 4, 7, 10. A line with fewer
    // fields is skipped.
    for (int field = 0; field < 3 && start != std::string::npos; ++field) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    size_t end = line.find_first_of("( ", start);
    names.push_back(line.substr(start, end - start));
  }
  return names;
}

}  // namespace tarvex::sim::edb::testing
