// Backups through EDBBCLI.DLL at its C interface.
#include <filesystem>
#include <iostream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/content.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/testing/edb_library.h"
#include "simulator/logs.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::sim::edb {
namespace {

using sim::testing::SimNetwork;
using sim::testing::U16;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::CallNames;
using testing::EdbLibrary;
using testing::Entries;
using testing::Entry;
using testing::RunBackup;

namespace fs = std::filesystem;

const std::string kMdb = "Exchange MDB Database";
const std::string kDs = "Exchange DS Database";

// Rebuilds the bytes a file must have from its content key alone, starting at offset 0, so a
// backup can be compared byte for byte without keeping a reference copy.
std::vector<uint8_t> Expected(uint64_t key, uint64_t size) {
  std::vector<uint8_t> bytes(size);
  FillContent(key, 0, bytes.data(), bytes.size());
  return bytes;
}

// Members are built in the order declared and destroyed in reverse, so the library is released
// before the server and the network it works on. Keep `edb` last.
class EdbBackupTest : public ::testing::Test {
 protected:
  SimNetwork net{"OLD55"};
  Server server = net.CreateSmall55("OLD55");
  EdbLibrary edb = EdbLibrary::Built();
  void SetUp() override { ASSERT_NE(edb.Prepare, nullptr); }

  const Component& Mdb() const { return *server.description().FindComponent(kMdb); }
  // Answers false both when the path has no host place and when the file is missing, so a false
  // answer alone does not prove that truncation deleted the log.
  bool LogOnDisk(uint32_t generation) const {
    fs::path host;
    return server.HostPath(LogPath(Mdb().logs, generation), &host) && fs::exists(host);
  }
  // The defaults ask for a full backup, flags 0 with type 1; logs only is flags 1 with type 2. It
  // returns a value, so it can use EXPECT but not ASSERT, and a failed prepare does not stop the
  // test that called it.
  void* Prepare(const std::string& component = kMdb, uint32_t flags = 0, uint32_t type = 1) {
    void* context = nullptr;
    EXPECT_EQ(edb.Prepare(u"OLD55", U16(component).c_str(), flags, type, &context), 0);
    return context;
  }
};

TEST_F(EdbBackupTest, FullBackupListsTypeCodeThenNameAndServesTheFilesInPieces) {
  // Runs the whole conversation, truncation included, as the call order checked at the end shows.
  auto r = RunBackup(edb, "OLD55", kMdb, false, true);
  ASSERT_EQ(r.result, 0);
  EXPECT_THAT(r.databases, ElementsAre(Entry{0x01, "C:\\exchsrvr\\MDBDATA\\PRIV.EDB"},
                                       Entry{0x02, "C:\\exchsrvr\\MDBDATA\\PUB.EDB"}));
  EXPECT_THAT(r.logs, ElementsAre(Entry{0x21, "C:\\exchsrvr\\MDBDATA\\EDB00001.LOG"},
                                  Entry{0x21, "C:\\exchsrvr\\MDBDATA\\EDB00002.LOG"},
                                  Entry{0x21, "C:\\exchsrvr\\MDBDATA\\EDB00003.LOG"}));
  EXPECT_LE(r.largestPiece, 65536u);
  const ServerDescription& d = server.description();
  for (const auto& f : Mdb().files) {
    // Database content depends on the server's seed and the file's path, log content on the
    // generation, so two files served under each other's names would fail here.
    EXPECT_EQ(r.bytes[f.path],
              Expected(ContentKey(d.contentSeed, DatabaseFileIdentity(f.path)), f.size))
        << f.path;
  }
  for (uint32_t g = 1; g <= 3; ++g) {
    EXPECT_EQ(r.bytes[LogPath(Mdb().logs, g)],
              Expected(LogContentKey(d, Mdb().logs, g), Mdb().logs.size));
  }
  // The order is part of the check: the name list is freed before the logs are listed, while the
  // log list is held until after truncation. Each file appears with a single read, because its
  // bytes fit in one piece and no extra read is made to find the end.
  EXPECT_THAT(CallNames(net.TraceLines("OLD55")),
              ElementsAre("HrBackupPrepareW", "HrBackupGetDatabaseNamesW", "HrBackupOpenFileW",
                          "HrBackupRead", "HrBackupClose", "HrBackupOpenFileW", "HrBackupRead",
                          "HrBackupClose", "BackupFree", "HrBackupGetBackupLogsW",
                          "HrBackupOpenFileW", "HrBackupRead", "HrBackupClose", "HrBackupOpenFileW",
                          "HrBackupRead", "HrBackupClose", "HrBackupOpenFileW", "HrBackupRead",
                          "HrBackupClose", "HrBackupTruncateLogs", "BackupFree", "HrBackupEnd"));
}

TEST_F(EdbBackupTest, TraceLinesCarryArgumentsAndOuts) {
  ASSERT_EQ(RunBackup(edb, "OLD55", kDs, false, false).result, 0);
  auto has = [&](const std::string& text) { return net.TraceLinesWith("OLD55", text).size(); };
  EXPECT_EQ(has("HrBackupPrepareW(server=\"OLD55\", component=\"Exchange DS Database\", flags=0x0, "
                "backupType=0x1) = 0x00000000 context=0x"),
            1u);
  // The 60 bytes are 30 UTF-16 units: one for the type code, 27 for the path, one that ends the
  // path and one that ends the list.
  EXPECT_EQ(has("names=[0x3 \"C:\\exchsrvr\\DSADATA\\DIR.EDB\"] size=60"), 1u);
  EXPECT_EQ(has("HrBackupOpenFileW(name=\"C:\\exchsrvr\\DSADATA\\DIR.EDB\", readSize=65536) = "
                "0x00000000 size=65536"),
            1u);
  EXPECT_EQ(has("HrBackupRead(count=65536) = 0x00000000 delivered=65536"), 1u);
  EXPECT_EQ(has("HrBackupEnd() = 0x00000000 by=\"client\""), 1u);
  EXPECT_EQ(has("CLIENT-FAULT"), 0u);
  // The checks above only count matching lines, so a failure would not show what was traced
  // instead; the whole trace is printed then.
  if (HasFailure()) {
    for (const auto& l : net.TraceLines("OLD55")) std::cerr << l << "\n";
  }
}

TEST_F(EdbBackupTest, TruncationDeletesTheCoveredLogsAndKeepsTheCurrentOne) {
  void* context = Prepare();
  char16_t* list = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(edb.GetBackupLogs(context, &list, &size), 0);
  EXPECT_EQ(Entries(list).size(), 3u);
  std::string error;
  ASSERT_TRUE(AddLogs(server, 1, kMdb, &error)) << error;  // written after the list: not covered
  // Truncation goes by the generations that were listed, not by what is on disk when it is called.
  // The list held 1 to 3, so generation 4, added in between, must survive or its changes would be
  // lost without a backup.
  ASSERT_EQ(edb.TruncateLogs(context), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(edb.End(context), 0);
  EXPECT_FALSE(LogOnDisk(1) || LogOnDisk(2) || LogOnDisk(3));
  EXPECT_TRUE(LogOnDisk(4));
  fs::path current;
  ASSERT_TRUE(server.HostPath(CurrentLogPath(Mdb().logs), &current));
  EXPECT_TRUE(fs::exists(current));
  // The highest generation removed is kept in the server's state under the component's name, so it
  // can be read after the conversation has ended.
  EXPECT_EQ(net.State("OLD55")["logs"]["component:" + kMdb]["truncatedThrough"], 3);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrBackupTruncateLogs() = 0x00000000 truncated=3 through=3")
                .size(),
            1u);
}

TEST_F(EdbBackupTest, LogsOnlyBackupListsOnlyTheLogsWrittenSinceTheLastTruncation) {
  // This backup truncates generations 1 to 3. The two logs added next become 4 and 5, and the
  // logs-only run must list just those.
  ASSERT_EQ(RunBackup(edb, "OLD55", kMdb, false, true).result, 0);
  std::string error;
  ASSERT_TRUE(AddLogs(server, 2, kMdb, &error)) << error;
  auto r = RunBackup(edb, "OLD55", kMdb, true, false);
  ASSERT_EQ(r.result, 0);
  EXPECT_TRUE(r.databases.empty());
  EXPECT_THAT(r.logs, ElementsAre(Entry{0x21, "C:\\exchsrvr\\MDBDATA\\EDB00004.LOG"},
                                  Entry{0x21, "C:\\exchsrvr\\MDBDATA\\EDB00005.LOG"}));
  EXPECT_EQ(net.TraceLinesWith("OLD55", "flags=0x1, backupType=0x2) = 0x00000000").size(), 1u);

  void* context = Prepare(kMdb, 1, 2);
  char16_t* list = nullptr;
  // Database names belong to a full backup only, so a logs-only context refuses the list but stays
  // usable and still ends with 0.
  EXPECT_EQ(edb.GetDatabaseNames(context, &list, nullptr), kNotFullBackup);
  EXPECT_EQ(edb.End(context), 0);
}

TEST_F(EdbBackupTest, PrepareRefusesWhatTheServerDoesNotServe) {
  net.CreateSmall2000("EXCH1");
  CreateOptions stopped;
  stopped.kind = ServerKind::kExchange55;
  stopped.name = "STOPPED";
  stopped.storeRunning = false;
  stopped.databaseSize = 4096;
  stopped.logs = 0;
  net.Create(stopped);
  net.Edit("OLD55", [](ServerDescription& d) { d.components.pop_back(); });  // no DS
  // Flags and type must agree: 0 goes with 1, and 1 with 2. Component names are compared with
  // case, so the lower-case name is not served at all, whereas the DS name is known but absent
  // from this server. Server names are looser: the last case passes with leading backslashes and
  // in lower case.
  struct Case {
    const char16_t* server;
    const char16_t* component;
    uint32_t flags, type;
    int32_t expected;
  } cases[] = {
      {u"NOWHERE", u"Exchange MDB Database", 0, 1, kServerNotFound},
      {u"EXCH1", u"Exchange MDB Database", 0, 1, kNotExchange55},
      {u"OLD55", u"exchange mdb database", 0, 1, kComponentNotServed},
      {u"OLD55", u"Exchange DS Database", 0, 1, kComponentNotFound},
      {u"OLD55", u"Exchange MDB Database", 0, 2, kBadBackupType},
      {u"OLD55", u"Exchange MDB Database", 1, 1, kBadBackupType},
      {u"STOPPED", u"Exchange MDB Database", 0, 1, kStoreNotRunning},
      {u"\\\\old55", u"Exchange MDB Database", 0, 1, 0},
  };
  for (const auto& c : cases) {
    void* context = nullptr;
    int32_t hr = edb.Prepare(c.server, c.component, c.flags, c.type, &context);
    EXPECT_EQ(hr, c.expected) << sim::testing::U8(c.server) << " " << sim::testing::U8(c.component);
    // A context is handed out exactly when the call succeeds, so a refused prepare leaves nothing
    // to end.
    EXPECT_EQ(context != nullptr, hr == 0);
    if (context) {
      EXPECT_EQ(edb.End(context), 0);
    }
  }
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "= 0xC7FE0002 reason=").size(), 1u);
}

TEST_F(EdbBackupTest, PrepareRefusesADescriptionWhoseTypeCodesCannotBeListed) {
  // The first database file and the logs get these codes. Besides codes refused for their own
  // value, such as 0, there are clashes: 0x21 is also the log code, 0x02 is already PUB.EDB's, and
  // the last pair gives the file and the logs the same code. Every case sets both fields, so none
  // inherits from the one before.
  struct Case {
    uint16_t fileCode, logCode;
  } cases[] = {{0, 0x21}, {130, 0x21}, {131, 0x21}, {0x21, 0x21}, {0x02, 0x21}, {0x01, 0x01}};
  for (const auto& c : cases) {
    net.Edit("OLD55", [&](ServerDescription& d) {
      d.components[0].files[0].typeCode = c.fileCode;
      d.components[0].logs.typeCode = c.logCode;
    });
    void* context = nullptr;
    EXPECT_EQ(edb.Prepare(u"OLD55", u"Exchange MDB Database", 0, 1, &context), kBadDescription)
        << c.fileCode << " " << c.logCode;
  }
}

TEST_F(EdbBackupTest, ASecondBackupOfAComponentFailsAtItsFirstListNotAtPrepare) {
  void* first = Prepare();
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(first, &list, nullptr), 0);
  void* probe = Prepare();  // a listing's probe of the same component
  EXPECT_EQ(edb.End(probe), 0);
  void* second = Prepare();
  char16_t* other = nullptr;
  // The first backup took the mark through the name list and this one asks for the log list, so
  // either list has to take the same mark.
  EXPECT_EQ(edb.GetBackupLogs(second, &other, nullptr), kBackupInProgress);
  EXPECT_EQ(edb.End(second), 0);
  void* ds = Prepare(kDs);
  EXPECT_EQ(edb.GetBackupLogs(ds, &other, nullptr), 0);  // another component is free
  EXPECT_EQ(edb.Free(other), 0);
  EXPECT_EQ(edb.End(ds), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(edb.End(first), 0);
  // Ending the first backup released its mark, so the same component can be listed again.
  void* third = Prepare();
  EXPECT_EQ(edb.GetBackupLogs(third, &other, nullptr), 0);
  EXPECT_EQ(edb.Free(other), 0);
  EXPECT_EQ(edb.End(third), 0);
}

TEST_F(EdbBackupTest, CallsOutOfPlaceAreRefused) {
  void* context = Prepare();
  uint64_t size = 0;
  uint32_t delivered = 0;
  uint8_t buffer[16];
  // A file can be opened only after the list that names it was fetched: PRIV.EDB is refused before
  // any list, and the log further down is refused while only the database names are known.
  EXPECT_EQ(edb.OpenFile(context, u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", 65536, &size),
            kFileNotInBackup);
  EXPECT_EQ(edb.Read(context, buffer, sizeof buffer, &delivered), kNoFileOpen);
  EXPECT_EQ(edb.Close(context), kNoFileOpen);
  EXPECT_EQ(edb.TruncateLogs(context), kLogsNotBackedUp);
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
  EXPECT_EQ(edb.OpenFile(context, u"C:\\exchsrvr\\MDBDATA\\EDB00001.LOG", 65536, &size),
            kFileNotInBackup);
  EXPECT_EQ(edb.OpenFile(context, u"c:\\EXCHSRVR\\mdbdata\\priv.edb", 16, &size), 0);  // any case
  // The read size given at open, 16 here, caps every later read. The buffer also holds just 16
  // bytes, so the count has to be refused before anything is copied.
  EXPECT_EQ(edb.Read(context, buffer, 17, &delivered), kInvalidParameter);
  EXPECT_EQ(
      net.TraceLinesWith("OLD55",
                         "CLIENT-FAULT bad argument: HrBackupRead: count 17 above the read size 16")
          .size(),
      1u);
  EXPECT_EQ(edb.Read(context, buffer, 16, &delivered), 0);
  EXPECT_EQ(delivered, 16u);
  EXPECT_EQ(edb.Close(context), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(edb.End(context), 0);
  // Neither value was ever handed out as a context. The second is a real address, so the lookup
  // must search its table and not follow the pointer.
  for (void* unknown : {static_cast<void*>(nullptr), static_cast<void*>(buffer)}) {
    EXPECT_EQ(edb.Read(unknown, buffer, 1, &delivered), kInvalidContext);
    EXPECT_EQ(edb.End(unknown), kInvalidContext);
    EXPECT_EQ(edb.RestoreEnd(unknown), kInvalidContext);
  }
  // Backup and restore contexts live in separate tables, so this answers invalid and not ended,
  // although the backup has just ended.
  EXPECT_EQ(edb.RestoreEnd(context), kInvalidContext);  // a backup context is no restore context
}

TEST_F(EdbBackupTest, AnEndFromAnotherThreadMakesTheCallsThatFollowFail) {
  void* context = Prepare();
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
  uint64_t size = 0;
  ASSERT_EQ(edb.OpenFile(context, u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", 65536, &size), 0);
  std::vector<uint8_t> buffer(65536);
  uint32_t delivered = 0;
  ASSERT_EQ(edb.Read(context, buffer.data(), 4096, &delivered), 0);
  // The join makes the order certain: the end is complete before the next read. Coming from a
  // thread other than the one that made the last call, it counts as the client's abort, which may
  // leave PRIV.EDB open without a fault.
  std::thread abort([&] { EXPECT_EQ(edb.End(context), 0); });
  abort.join();
  EXPECT_EQ(edb.Read(context, buffer.data(), 4096, &delivered), kContextEnded);
  // The read before the end delivered 4096, so the zero shows that a refused call resets the count
  // too.
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(edb.Close(context), kContextEnded);
  EXPECT_EQ(edb.End(context), kContextEnded);
  EXPECT_EQ(edb.Free(list), 0);  // lists outlive their conversation
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrBackupEnd() = 0x00000000 by=\"another thread\"").size(),
            1u);
  // The three are the read, the close and the second end.
  EXPECT_EQ(net.TraceLinesWith("OLD55", "CLIENT-FAULT call on an ended context: ").size(), 3u);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "file still open").size(), 0u);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "BackupFree(").size(), 1u);
}

TEST_F(EdbBackupTest, ConversationsRunAtOnceOnSeveralThreads) {
  CreateOptions o;
  o.kind = ServerKind::kExchange55;
  o.databaseSize = 256 << 10;
  o.logSize = 64 << 10;
  std::vector<std::string> names = {"S1", "S2", "S3", "S4"};
  for (const auto& n : names) {
    o.name = n;
    net.Create(o);
  }
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed, and the starting -1 makes a
  // thread that never stored a result count as a failure.
  std::vector<int32_t> results(names.size() * 2, -1);
  for (size_t i = 0; i < names.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread may still be
    // starting. Both components of a server are backed up at once, which works because each has
    // its own mark.
    threads.emplace_back(
        [&, i] { results[2 * i] = RunBackup(edb, names[i], kMdb, false, true).result; });
    threads.emplace_back(
        [&, i] { results[2 * i + 1] = RunBackup(edb, names[i], kDs, false, true).result; });
  }
  for (auto& t : threads) t.join();
  for (int32_t r : results) EXPECT_EQ(r, 0);
}

}  // namespace
}  // namespace tarvex::sim::edb
