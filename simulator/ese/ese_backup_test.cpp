/*
 * Runs backup conversations through the client calls against simulated servers and checks the
 * answers, the bytes read, the files on the host and the lines in the server's trace. A full
 * conversation goes Prepare, Setup, file reads, GetLogAndPatchFiles, TruncateLogs, InstanceEnd and
 * End. The records and lists handed out on the way are freed by calls of their own, before or
 * after End. The fixture's net, ese and library objects stand for the servers, the bound calls and
 * the loaded DLL. Several tests leave the proper order on purpose and expect an error code or a
 * CLIENT-FAULT line.
 */
#include <atomic>
#include <filesystem>
#include <thread>

#include "simulator/ese/testing/ese_fixture.h"
#include "simulator/logs.h"

namespace tarvex::sim::ese {
namespace {

namespace fs = std::filesystem;

class EseBackupTest : public EseTest {};

// Turns a server's drive path into the path on the host. EXPECT_TRUE is used because ASSERT_*
// cannot return from a function with a result; if the mapping fails, the test is marked failed and
// goes on with whatever path is there.
fs::path Host(const Server& s, const std::string& path) {
  fs::path host;
  EXPECT_TRUE(s.HostPath(path, &host));
  return host;
}

// Goes through a complete type 1 backup in the proper order. The later checks depend on the
// earlier steps: the listing closes the current log, truncation then removes what was listed, and
// the trace must show the whole sequence.
TEST_F(EseBackupTest, FullBackupReadsEveryFileListsLogsAndPatchFilesAndTruncates) {
  Server s = net.CreateSmall2000("EXCH1");
  uint32_t count = 0;
  EseRegisteredRecord* registered = nullptr;
  ASSERT_EQ(ese.GetRegistered(u"EXCH1", nullptr, 0, &count, &registered), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(U8(registered[0].serviceAnnotation), "Microsoft Information Store");
  ese.FreeRegisteredInfo(count, registered);

  Prepared p = Prepare("EXCH1", U8(u"Microsoft Information Store"));
  ASSERT_EQ(p.hr, 0);
  ASSERT_EQ(p.count, 1u);
  const EseInstanceRecord& instance = p.instances[0];
  EXPECT_EQ(U8(instance.name), "First Storage Group");
  EXPECT_EQ(instance.id, Group(s).id);
  ASSERT_EQ(instance.databaseCount, 2u);
  EXPECT_EQ(U8(instance.databases[0].name), "Mailbox Store (EXCH1)");
  // The record holds the GUID as 16 raw bytes, so the bytes are compared and no text form is
  // involved.
  EXPECT_EQ(std::memcmp(instance.databases[0].guid, Group(s).databases[0].guid.data(), 16), 0);
  ASSERT_EQ(ese.Setup(p.context, instance.id, 1), 0);

  for (uint32_t d = 0; d < instance.databaseCount; ++d) {
    auto files = SplitMultiString(instance.databases[d].files);
    ASSERT_EQ(files.size(), 2u);
    // Each database has two files here. They are read in pieces of at most 16384 bytes, and both
    // the announced size and the delivered bytes must match the file.
    for (const auto& path : files) {
      std::vector<uint8_t> data;
      uint64_t announced = 0;
      uint32_t largest = 0;
      ASSERT_EQ(ReadWhole(p.context, ToUtf8(path), 16384, &data, &announced, &largest), 0);
      EXPECT_EQ(data, Expected(s, ToUtf8(path))) << ToUtf8(path);
      EXPECT_EQ(announced, data.size());
      EXPECT_LE(largest, 16384u);
    }
  }
  char16_t* list = nullptr;
  ASSERT_EQ(ese.GetLogAndPatchFiles(p.context, &list), 0);
  auto logs = SplitMultiString(list);
  // The three closed logs, the current one closed for the backup, then one patch file per database.
  ASSERT_EQ(logs.size(), 6u);
  // Generations 1 to 4 take indexes 0 to 3, so the patch files begin at index 4.
  EXPECT_EQ(ToUtf8(logs[0]), LogPath(Group(s).logs, 1));
  EXPECT_EQ(ToUtf8(logs[3]), LogPath(Group(s).logs, 4));
  EXPECT_EQ(ToUtf8(logs[4]), "D:\\Exchsrvr\\SG1\\priv1.pat");
  for (const auto& path : logs) {
    std::vector<uint8_t> data;
    ASSERT_EQ(ReadWhole(p.context, ToUtf8(path), 16384, &data), 0) << ToUtf8(path);
    EXPECT_FALSE(data.empty());
  }
  ese.Free(list);
  // Truncation comes after the logs have been read, because it deletes them: generations 1 to 4
  // vanish from the host while the current log file stays.
  ASSERT_EQ(ese.TruncateLogs(p.context), 0);
  for (uint32_t g = 1; g <= 4; ++g) EXPECT_FALSE(fs::exists(Host(s, LogPath(Group(s).logs, g))));
  EXPECT_TRUE(fs::exists(Host(s, CurrentLogPath(Group(s).logs))));
  EXPECT_EQ(ese.InstanceEnd(p.context, 1), 0);
  ese.FreeInstanceInfo(p.count, p.instances);
  EXPECT_EQ(ese.End(p.context), 0);
  // The patch file was still readable during the backup; after End it must be gone from the host.
  EXPECT_FALSE(fs::exists(Host(s, "D:\\Exchsrvr\\SG1\\priv1.pat")));

  // The open, read and close calls are left out because their number follows from file sizes and
  // piece size. The remaining calls must match exactly and in order, so an added or moved call
  // above needs the same change here.
  auto calls = Without(Calls("EXCH1"),
                       {"HrESEBackupOpenFile", "HrESEBackupReadFile", "HrESEBackupCloseFile"});
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "HrESEBackupRestoreGetRegistered", "ESEBackupRestoreFreeRegisteredInfo",
                       "HrESEBackupPrepare", "HrESEBackupSetup", "HrESEBackupGetLogAndPatchFiles",
                       "ESEBackupFree", "HrESEBackupTruncateLogs", "HrESEBackupInstanceEnd",
                       "ESEBackupFreeInstanceInfo", "HrESEBackupEnd"}));
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "CLIENT-FAULT").size(), 0u);
  auto open =
      net.TraceLinesWith("EXCH1", "HrESEBackupOpenFile(path=\"D:\\Exchsrvr\\SG1\\priv1.edb\"");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("readHint=0x20000, sections=1) = 0x00000000"), std::string::npos)
      << open[0];
  EXPECT_NE(open[0].find("size=65536"), std::string::npos);
  auto state = net.State("EXCH1");
  // back() is the newest backup record; its type is the 1 that was passed to Setup.
  EXPECT_EQ(state["ese"]["backups"].back()["succeeded"], true);
  EXPECT_EQ(state["ese"]["backups"].back()["type"], 1);
}

TEST_F(EseBackupTest, LogsOnlyBackupReportsDatabasesWithEmptyFileListsAndOnlyNewLogs) {
  Server s = net.CreateSmall2000("EXCH1");
  {
    // A full backup comes first to move the log generations on: it closes and truncates 1 to 4, so
    // the logs added below start at 5.
    Prepared full = Prepare("EXCH1");
    ASSERT_EQ(ese.Setup(full.context, Group(s).id, 1), 0);
    char16_t* list = nullptr;
    ASSERT_EQ(ese.GetLogAndPatchFiles(full.context, &list), 0);
    ese.Free(list);
    ASSERT_EQ(ese.TruncateLogs(full.context), 0);
    ese.InstanceEnd(full.context, 1);
    ese.FreeInstanceInfo(full.count, full.instances);
    ese.End(full.context);
  }
  std::string error;
  ASSERT_TRUE(AddLogs(s, 2, "", &error)) << error;

  Prepared p = Prepare("EXCH1");
  // Type 2 asks for the logs alone. The type is first given here, after Prepare has handed out the
  // records, so the file lists are examined only after this call.
  ASSERT_EQ(ese.Setup(p.context, Group(s).id, 2), 0);
  ASSERT_EQ(p.instances[0].databaseCount, 2u);
  for (uint32_t d = 0; d < 2; ++d) {
    const char16_t* files = p.instances[0].databases[d].files;
    ASSERT_NE(files, nullptr);
    // An empty list is a valid pointer to a terminator, not null, so a client can walk it without
    // a special case.
    EXPECT_EQ(files[0], u'\0');
    EXPECT_NE(U8(p.instances[0].databases[d].name), "");
  }
  std::vector<uint8_t> data;
  // The database file exists on the server, but a logs-only backup does not admit it.
  EXPECT_EQ(ReadWhole(p.context, "D:\\Exchsrvr\\SG1\\priv1.edb", 16384, &data), kFileNotInBackup);
  char16_t* list = nullptr;
  ASSERT_EQ(ese.GetLogAndPatchFiles(p.context, &list), 0);
  auto logs = SplitMultiString(list);
  ASSERT_EQ(logs.size(), 3u);  // the two new ones and the current one, closed for the backup
  // AddLogs made generations 5 and 6, and the listing closed the current log as 7. With three
  // entries in all, there is no room for patch files.
  EXPECT_EQ(ToUtf8(logs[0]), LogPath(Group(s).logs, 5));
  EXPECT_EQ(ToUtf8(logs[2]), LogPath(Group(s).logs, 7));
  ese.Free(list);
  ese.InstanceEnd(p.context, 1);
  ese.FreeInstanceInfo(p.count, p.instances);
  ese.End(p.context);
}

// Prepare does not claim the storage group, so two contexts can be prepared side by side; the
// claim is made by Setup.
TEST_F(EseBackupTest, ASecondBackupOfAStorageGroupFailsAtSetupNotAtPrepare) {
  Server s = net.CreateSmall2000("EXCH1");
  Prepared first = Prepare("EXCH1");
  ASSERT_EQ(ese.Setup(first.context, Group(s).id, 1), 0);
  Prepared second = Prepare("EXCH1");
  ASSERT_EQ(second.hr, 0);
  EXPECT_EQ(ese.Setup(second.context, Group(s).id, 2), kBackupInProgress);
  // InstanceEnd alone gives up the claim, before the first context has ended. The second context
  // can then repeat its Setup, so the refused attempt left it usable.
  ese.InstanceEnd(first.context, 0);
  EXPECT_EQ(ese.Setup(second.context, Group(s).id, 2), 0);
  for (Prepared* p : {&first, &second}) {
    ese.FreeInstanceInfo(p->count, p->instances);
    ese.End(p->context);
  }
  EXPECT_NE(ese.MessageTableLookup(static_cast<uint32_t>(kBackupInProgress)), nullptr);
}

// All attempts use one context. Each refused Setup must leave it as it was, or the next would
// answer kAlreadySetUp instead of its own code. Circular logging rules out type 2 but not the full
// backup of type 1.
TEST_F(EseBackupTest, SetupRefusesWhatTheServerCannotDo) {
  CreateOptions o;
  o.name = "EXCH1";
  o.circularLogging = true;
  o.databaseSize = 4096;
  o.streamingSize = 0;
  o.logs = 1;
  o.logSize = 4096;
  Server s = net.Create(o);
  Prepared p = Prepare("EXCH1");
  EXPECT_EQ(ese.Setup(p.context, Group(s).id, 2), kCircularLogging);
  EXPECT_EQ(ese.Setup(p.context, Group(s).id, 3), kBadBackupType);
  EXPECT_EQ(ese.Setup(p.context, Group(s).id + 1, 1), kInstanceNotFound);
  EXPECT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
  EXPECT_EQ(ese.Setup(p.context, Group(s).id, 1), kAlreadySetUp);
  ese.FreeInstanceInfo(p.count, p.instances);
  ese.End(p.context);
}

TEST_F(EseBackupTest, ServersOfTheOtherKindOrWithoutADirectoryFail) {
  net.CreateSmall55("OLD55");
  // Starts at 7 so that the check for 0 proves that a failed call resets the count.
  uint32_t count = 7;
  EseRegisteredRecord* records = nullptr;
  EXPECT_EQ(ese.GetRegistered(u"OLD55", nullptr, 0, &count, &records), kNotExchange2000);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ese.GetRegistered(u"NOWHERE", nullptr, 0, &count, &records), kServerNotFound);
  EXPECT_EQ(Prepare("OLD55").hr, kNotExchange2000);
  EXPECT_EQ(Prepare("NOWHERE").hr, kServerNotFound);
  net.CreateSmall2000("EXCH1");
  EXPECT_EQ(Prepare("EXCH1", "No Such Service").hr, kServiceNotFound);
  void* context = nullptr;
  EXPECT_EQ(ese.RestoreOpen(u"OLD55", u"Microsoft Information Store", u"First Storage Group",
                            nullptr, &context),
            kNotExchange2000);
  for (int32_t code : {kNotExchange2000, kServerNotFound, kServiceNotFound}) {
    EXPECT_NE(ese.MessageTableLookup(static_cast<uint32_t>(code)), nullptr);
  }
}

TEST_F(EseBackupTest, ReadsDeliverNoMoreThanAsked) {
  Server s = net.CreateSmall2000("EXCH1");
  Prepared p = Prepare("EXCH1");
  ASSERT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
  // The pieces run from one byte up to 1048576, which is more than the file holds, so the last
  // size covers a request that cannot be filled.
  for (uint32_t piece : {1u, 1000u, 65536u, 1u << 20}) {
    std::vector<uint8_t> data;
    uint32_t largest = 0;
    ASSERT_EQ(ReadWhole(p.context, "D:\\Exchsrvr\\SG1\\pub1.stm", piece, &data, nullptr, &largest),
              0);
    EXPECT_LE(largest, piece);
    EXPECT_EQ(data, Expected(s, "D:\\Exchsrvr\\SG1\\pub1.stm"));
  }
  ese.InstanceEnd(p.context, 1);
  ese.FreeInstanceInfo(p.count, p.instances);
  ese.End(p.context);
}

// Ends a context while a second thread is reading from it. End must succeed, and later calls must
// answer kContextEnded and not touch what the context held.
TEST_F(EseBackupTest, EndingFromAnotherThreadFailsTheCallsThatFollow) {
  Server s = net.CreateSmall2000("EXCH1");
  Prepared p = Prepare("EXCH1");
  ASSERT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
  void* file = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(ese.OpenFile(p.context, u"D:\\Exchsrvr\\SG1\\priv1.edb", 0x20000, 1, &file, &size), 0);
  std::atomic<bool> reading{true};
  std::atomic<int> reads{0};
  // A plain int is enough: the main thread reads it only after join, which orders it after the
  // reader's last write.
  int32_t last = 0;
  std::thread reader([&] {
    std::vector<uint8_t> buffer(100);
    while (reading) {
      uint32_t read = 0;
      last = ese.ReadFile(p.context, file, buffer.data(), 100, &read);
      ++reads;
      if (last < 0) break;
    }
  });
  while (reads < 5) std::this_thread::yield();
  // EXPECT and not ASSERT: an early return here would destroy a thread that has not been joined,
  // which terminates the process.
  EXPECT_EQ(ese.End(p.context), 0);
  // The reader's next call fails; at most one call was in flight when the end came.
  reader.join();
  reading = false;
  EXPECT_EQ(last, kContextEnded);
  uint32_t read = 0;
  uint8_t byte;
  EXPECT_EQ(ese.ReadFile(p.context, file, &byte, 1, &read), kContextEnded);
  EXPECT_EQ(ese.End(p.context), kContextEnded);
  // Two lines at least: one from the reader's failing call and one from the read made on this
  // thread after the join.
  EXPECT_GE(
      net.TraceLinesWith("EXCH1", "CLIENT-FAULT call on an ended context: HrESEBackupReadFile")
          .size(),
      2u);
  // The mark went with the end: a new backup can start; the records stay valid until freed.
  EXPECT_EQ(U8(p.instances[0].name), "First Storage Group");
  ese.FreeInstanceInfo(p.count, p.instances);
  Prepared again = Prepare("EXCH1");
  EXPECT_EQ(ese.Setup(again.context, Group(s).id, 1), 0);
  ese.FreeInstanceInfo(again.count, again.instances);
  ese.End(again.context);
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "not freed").size(), 0u);
}

// The address of a local variable and a null pointer were never handed out as contexts. They
// answer kInvalidContext, which differs from the kContextEnded of a context that has been ended.
TEST_F(EseBackupTest, AContextTheLibraryNeverGaveOutFails) {
  int dummy = 0;
  EXPECT_EQ(ese.Setup(&dummy, 1, 1), kInvalidContext);
  EXPECT_EQ(ese.End(nullptr), kInvalidContext);
  uint32_t read = 0;
  EXPECT_EQ(ese.ReadFile(&dummy, &dummy, &dummy, 1, &read), kInvalidContext);
}

// Misuses the calls on purpose. Several of these still succeed, so the fault can be seen only in
// the trace.
TEST_F(EseBackupTest, ClientFaultsAreTraced) {
  Server s = net.CreateSmall2000("EXCH1");
  Prepared p = Prepare("EXCH1");
  ASSERT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
  void* a = nullptr;
  void* b = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(ese.OpenFile(p.context, u"D:\\Exchsrvr\\SG1\\priv1.edb", 0x20000, 1, &a, &size), 0);
  ASSERT_EQ(ese.OpenFile(p.context, u"D:\\Exchsrvr\\SG1\\pub1.edb", 0x20000, 1, &b, &size), 0);
  // Opening the second file while the first is open already gives one line, for the first file.
  EXPECT_EQ(
      net.TraceLinesWith("EXCH1", "CLIENT-FAULT file still open: D:\\Exchsrvr\\SG1\\priv1.edb")
          .size(),
      1u);
  EXPECT_EQ(ese.InstanceEnd(p.context, 1), 0);
  // The count includes the earlier line: one from the second open plus one for each of the two
  // files open at InstanceEnd makes 3.
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "CLIENT-FAULT file still open").size(), 3u);
  ese.FreeInstanceInfo(p.count, p.instances);
  ese.FreeInstanceInfo(p.count, p.instances);
  EXPECT_EQ(
      net.TraceLinesWith("EXCH1", "CLIENT-FAULT double free: ESEBackupFreeInstanceInfo").size(),
      1u);
  int foreign = 0;
  ese.Free(&foreign);
  EXPECT_EQ(
      net.TraceLinesWith("EXCH1", "CLIENT-FAULT free of a foreign pointer: ESEBackupFree").size(),
      1u);
  ese.End(p.context);
}

// Keeps three blocks unfreed: the registered services, the instance records and the log list.
// Ending the context is not yet a fault, because the blocks may be freed later; the unload is the
// last chance, so the lines appear there.
TEST_F(EseBackupTest, ListsStillHeldAtTheLastUnloadAreClientFaults) {
  Server s = net.CreateSmall2000("EXCH1");
  uint32_t count = 0;
  EseRegisteredRecord* registered = nullptr;
  ASSERT_EQ(ese.GetRegistered(u"EXCH1", nullptr, 0, &count, &registered), 0);
  Prepared p = Prepare("EXCH1");
  ASSERT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
  char16_t* list = nullptr;
  ASSERT_EQ(ese.GetLogAndPatchFiles(p.context, &list), 0);
  ese.InstanceEnd(p.context, 1);
  ese.End(p.context);
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "not freed at unload").size(), 0u);
  library.Unload();
  auto faults = net.TraceLinesWith("EXCH1", "CLIENT-FAULT not freed at unload");
  EXPECT_EQ(faults.size(), 3u);
  for (const char* what : {"registered info", "instance info", "log and patch file list"}) {
    EXPECT_EQ(net.TraceLinesWith("EXCH1", std::string("not freed at unload: ") + what).size(), 1u)
        << what;
  }
}

}  // namespace
}  // namespace tarvex::sim::ese
