// The Exchange 2000 restore provider against the simulated ESEBCLI2.DLL, driven through a
// restore stream as the Java side drives it: backups made by the backup provider, restored
// onto a wiped server, checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engines/exchange2000/testing/engine_fixture.h"
#include "format/little_endian.h"
#include "format/testing/exchange2000_stream.h"
#include "format/testing/file_names.h"
#include "platform/fault_injecting_os.h"
#include "platform/testing/simulated_shares.h"
#include "platform/unicode_text.h"

namespace tarvex::testing {
namespace {

using exchange2000::testing::MultiString;
using exchange2000::testing::StorageGroup;

// Tests take a backup from a simulated server, wipe that server, then restore, and judge the
// outcome by the result code, the program's log, the library's call trace and the files on the
// host.
class Exchange2000RestoreTest : public Exchange2000EngineTest {
 protected:
  // A backup of the server as it is, then the server dismounted and wiped.
  Bytes BackUpAndWipe(const std::string& name = "EXCH1") {
    // Checked with EXPECT because gtest's ASSERT macros need a function that returns void, and
    // this one returns the bytes.
    const BackupRun run = RunBackup(os_, sim::testing::U16(name), kComponent);
    EXPECT_EQ(run.result, kSOk);
    Wipe(name);
    // The backup's calls and log lines are dropped, so what a test later counts comes from the
    // restore alone.
    net_.ClearTrace(name);
    ClearLog();
    return run.bytes;
  }
  // Dismounts before wiping. A failed ASSERT leaves only this helper, not the test that called it.
  void Wipe(const std::string& name = "EXCH1") {
    sim::Server server = net_.Open(name);
    std::string error;
    ASSERT_TRUE(sim::SetMounted(server, false, "", &error)) << error;
    ASSERT_TRUE(sim::WipeServer(server, &error)) << error;
  }
  void SetWrites(sim::RestoreWrites writes) {
    sim::Server server = net_.Open("EXCH1");
    std::string error;
    ASSERT_TRUE(sim::SetRestoreWrites(server, writes, &error)) << error;
  }
  void SetFault(const sim::Fault& fault) {
    // Replaces the whole fault list, so a loop over several faults has one in force at a time.
    net_.Edit("EXCH1", [&](sim::ServerDescription& d) { d.faults = {fault}; });
  }
  void ExpectServerRestored() {
    const sim::CheckReport report = sim::CheckServer(net_.Open("EXCH1"));
    EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.differences);
    // A check that looked at no file would also report no differences, so at least one file must
    // have been compared.
    EXPECT_GT(report.filesChecked, 0u);
  }
  // Turns a path on the simulated server's drive into the place on the test machine where its file
  // is kept.
  std::filesystem::path Host(const std::string& drivePath) {
    std::filesystem::path host;
    EXPECT_TRUE(net_.Open("EXCH1").HostPath(drivePath, &host)) << drivePath;
    return host;
  }
};

// The two ways a file reaches the server: through the library, or written by the program
// itself on the administrative share.
class Exchange2000RestoreWritesTest : public Exchange2000RestoreTest,
                                      public ::testing::WithParamInterface<sim::RestoreWrites> {};

TEST_P(Exchange2000RestoreWritesTest, RestoresTheStorageGroupByteForByte) {
  // Only the run in which the program writes for itself needs the shares; the library run goes
  // ahead without them.
  if (GetParam() == sim::RestoreWrites::kClient) TARVEX_NEEDS_SIMULATED_SHARES();
  net_.CreateSmall2000("EXCH1");
  SetWrites(GetParam());
  const Bytes backup = BackUpAndWipe();
  EXPECT_EQ(RunRestore(os_, u"EXCH1", backup, 5000), kSOk);
  ExpectServerRestored();

  const bool library = GetParam() == sim::RestoreWrites::kLibrary;
  // The library's write call must show up when it writes the files and be absent when the program
  // does.
  EXPECT_EQ(Trace("HrESERestoreWriteFile(").empty(), !library);
  ASSERT_EQ(Trace("HrESERestoreComplete(").size(), 1u);
  const std::string complete = Trace("HrESERestoreComplete(")[0];
  // Both paths are the environment's log path, as the provider passes the same pointer twice.
  EXPECT_NE(complete.find("restoreLogPath=\"C:\\Program Files\\Exchsrvr\\SG1\", "
                          "checkpointPath=\"C:\\Program Files\\Exchsrvr\\SG1\", "
                          "service=\"Microsoft Information Store\", flags=0x10000) = 0x00000000"),
            std::string::npos)
      << complete;
  // A finished restore is closed once and not as abandoned.
  EXPECT_EQ(Trace("HrESERestoreClose(abandon=0) = 0x00000000").size(), 1u);
  EXPECT_EQ(Trace("ESERestoreFreeEnvironment(").size(), 1u);
  // The destination lists belong to the library until the close, so the program must not free them
  // itself.
  EXPECT_TRUE(Trace("ESERestoreFree(").empty());
  ExpectNoClientFault();
}

// The names in the stream still carry the directory of the backed-up logs; the targets must follow
// the environment instead.
TEST_P(Exchange2000RestoreWritesTest, LogFilesGoToTheEnvironmentsLogPathOnTheServersShare) {
  if (GetParam() == sim::RestoreWrites::kClient) TARVEX_NEEDS_SIMULATED_SHARES();
  net_.CreateSmall2000("EXCH1");
  SetWrites(GetParam());
  const Bytes backup = BackUpAndWipe();
  const std::string restoreLogs = "E:\\Restored\\SG1";
  // Changed after the backup, so the stream knows nothing of the new directory and a restore that
  // used the stream's path would be caught.
  net_.Edit("EXCH1", [&](sim::ServerDescription& d) {
    d.services[0].storageGroups[0].restoreLogPath = restoreLogs;
  });
  std::filesystem::create_directories(Host(restoreLogs));

  ASSERT_EQ(RunRestore(os_, u"EXCH1", backup), kSOk);
  const StorageGroup group = ParseBackup(backup);
  const std::vector<std::string> logs = Entries(group.logList);
  ASSERT_FALSE(logs.empty());
  for (size_t i = 0; i < logs.size(); ++i) {
    // The cut keeps the backslash: a log ending in \SG1\E0000001.log gives \E0000001.log, which
    // joins the directory without a separator of its own.
    const std::string name = logs[i].substr(logs[i].rfind('\\'));
    const std::string target = "\\\\EXCH1\\E$\\Restored\\SG1" + name;
    EXPECT_EQ(Trace("HrESERestoreOpenFile(destination=\"" + target + "\"").size(), 1u) << target;
    EXPECT_EQ(ReadHostFile(Host(restoreLogs + name).string()), group.logs[i]) << target;
    // The log line carries the name from the stream, not the target it was written to.
    EXPECT_TRUE(Logged("Restoring log file " + logs[i]));
  }
  ExpectNoClientFault();
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, Exchange2000RestoreWritesTest,
    ::testing::Values(sim::RestoreWrites::kLibrary, sim::RestoreWrites::kClient),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in these names, hence words run
      // together.
      return info.param == sim::RestoreWrites::kLibrary ? "ThroughTheLibrary" : "ThroughTheShare";
    });

// Compares the complete log, so an extra, missing or misplaced line fails as well.
TEST_F(Exchange2000RestoreTest, ANormalRestoreLogsEveryStepInOrder) {
  sim::Server server = net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  ASSERT_EQ(RunRestore(os_, u"EXCH1", backup), kSOk);
  std::vector<std::string> expected = {
      "Restoring 'Microsoft Information Store' 'First Storage Group'"};
  for (const sim::Database& database :
       server.description().services[0].storageGroups[0].databases) {
    for (const sim::DatabaseFile& file : database.files) {
      // Database files are logged by where they are restored to, while the logs below are logged
      // by their names in the stream.
      expected.push_back("restoring file " + file.RestorePlace());
    }
  }
  for (const std::string& log : Entries(ParseBackup(backup).logList)) {
    expected.push_back("Restoring log file " + log);
  }
  EXPECT_EQ(LogLines(), expected);
}

// Covers the edges of the piece loop, and a database file restored to another place than the one
// it was backed up from.
TEST_F(Exchange2000RestoreTest, FilesAtPieceBoundariesAndSeveralDatabasesComeBackWhole) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databases = 3;
  options.streamingSize = 0;
  options.logSize = 4096;
  sim::ServerDescription description = sim::MakeDescription(options);
  std::vector<sim::Database>& databases = description.services[0].storageGroups[0].databases;
  databases[0].files.clear();
  // Around the 16384-byte piece: 0 gives no write, 1 and 16384 give one, 16385 gives two, and 5
  // MiB + 3 gives 320 full pieces and one of 3 bytes.
  for (uint64_t size : {0ull, 1ull, 16384ull, 16385ull, (5ull << 20) + 3}) {
    databases[0].files.push_back(
        {"D:\\Exchsrvr\\SG1\\size" + std::to_string(size) + ".edb", size, "", 0});
  }
  databases[2].files[0].restorePath = "E:\\Elsewhere\\priv2.edb";
  net_.Create(description, 2);
  std::filesystem::create_directories(Host("E:\\Elsewhere"));
  const Bytes backup = BackUpAndWipe();

  ASSERT_EQ(RunRestore(os_, u"EXCH1", backup, 3333), kSOk);
  ExpectServerRestored();
  // Each file goes to the library in pieces of 16384 and what remains.
  std::vector<std::string> expected;
  const StorageGroup group = ParseBackup(backup);
  // Works out the expected sizes independently of the provider: a file of 16385 bytes adds
  // size=16384 and size=1, an empty one adds nothing.
  auto pieces = [&](const Bytes& file) {
    for (uint64_t left = file.size(); left != 0; left -= std::min<uint64_t>(left, 16384)) {
      expected.push_back("size=" + std::to_string(std::min<uint64_t>(left, 16384)));
    }
  };
  // Database files come before the logs, as in the stream, so the comparison below checks the
  // order of writing too.
  for (const auto& database : group.databases) {
    for (const Bytes& file : database.files) pieces(file);
  }
  for (const Bytes& log : group.logs) pieces(log);
  std::vector<std::string> written;
  for (const std::string& line : Trace("HrESERestoreWriteFile(")) {
    const size_t at = line.find("size=");
    // Cuts the part from size= up to the closing bracket out of a trace line, leaving text such as
    // size=16384.
    written.push_back(line.substr(at, line.find(')', at) - at));
  }
  EXPECT_EQ(written, expected);
  ExpectNoClientFault();
}

// With no log to place, the restore must still save, complete and close as usual.
TEST_F(Exchange2000RestoreTest, AnEmptyLogListCompletesWithoutALogFile) {
  net_.CreateSmall2000("EXCH1");
  StorageGroup group = ParseBackup(BackUpAndWipe());
  group.logList = MultiString({});
  group.logs.clear();
  ASSERT_EQ(RunRestore(os_, u"EXCH1", StreamOf(group)), kSOk);
  // Log targets begin with two backslashes and this server's database destinations with a drive
  // letter, so this prefix picks out the logs.
  EXPECT_TRUE(Trace("HrESERestoreOpenFile(destination=\"\\\\").empty());
  EXPECT_EQ(Trace("HrESERestoreComplete(").size(), 1u);
  EXPECT_EQ(Trace("HrESERestoreClose(abandon=0)").size(), 1u);
  ExpectNoClientFault();
}

// Fails one library call per round and checks that its code comes back unchanged, that its line is
// logged and that only what had been obtained is released.
TEST_F(Exchange2000RestoreTest, LibraryFailuresAbandonTheRestoreAndReleaseEverything) {
  struct Case {
    const char* call;
    const char* line;
    bool environment;  // the environment was had, so it is released
  };
  // The rows follow the order of the calls: the environment is released from the row after
  // HrESERestoreGetEnvironment on, because a failed call gives none to release.
  const Case cases[] = {
      {"HrESERestoreOpen", "HrESERestoreOpen failed c7ff1234", false},
      {"HrESERestoreAddDatabase", "HrESERestoreAddDatabase failed c7ff1234", false},
      {"HrESERestoreOpenFile", "HrESERestoreOpenFile failed c7ff1234", false},
      {"HrESERestoreWriteFile", "HrESERestoreWriteFile failed c7ff1234", false},
      {"HrESERestoreGetEnvironment", "HrESERestoreGetEnvironment failed c7ff1234", false},
      {"HrESERestoreSaveEnvironment", "HrESERestoreSaveEnvironment failed c7ff1234", true},
      {"HrESERestoreComplete", "HrESERestoreComplete c7ff1234", true},
      {"HrESERestoreClose", nullptr, true},
  };
  net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ClearLog();
    net_.ClearTrace("EXCH1");
    sim::Fault fault;
    fault.kind = sim::FaultKind::kFail;
    fault.call = c.call;
    fault.code = 0xC7FF1234;
    SetFault(fault);
    EXPECT_EQ(RunRestore(os_, u"EXCH1", backup), MakeHResult(0xC7FF1234));
    // A failing close has no line of its own; only the general RestoreDatabase line below reports
    // it.
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(c.line)) << ::testing::PrintToString(LogLines());
    }
    EXPECT_TRUE(Logged("RestoreDatabase failed c7ff1234"));
    // A failed open leaves no context, so no close may follow it.
    const bool opened = std::string(c.call) != "HrESERestoreOpen";
    // When the close itself is what fails, all steps before it went well, so it was called with
    // abandon=0; in the other rows the failure came first and the restore is abandoned.
    const bool closeFails = std::string(c.call) == "HrESERestoreClose";
    EXPECT_EQ(
        Trace(closeFails ? "HrESERestoreClose(abandon=0)" : "HrESERestoreClose(abandon=1)").size(),
        opened ? 1u : 0u);
    EXPECT_EQ(Trace("ESERestoreFreeEnvironment(").size(), c.environment ? 1u : 0u);
    ExpectNoClientFault();
  }
}

TEST_F(Exchange2000RestoreTest, AStreamThatEndsEarlyAbandonsTheRestore) {
  net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  // Half of the bytes reaches past the names at the start, so the restore is already open when the
  // data runs out and has to be abandoned.
  const Bytes cut(backup.begin(), backup.begin() + static_cast<long>(backup.size() / 2));
  EXPECT_EQ(RunRestore(os_, u"EXCH1", cut), kHrReadFault);
  EXPECT_TRUE(Logged("ReadStream data failed 8007001e"));
  EXPECT_TRUE(Logged("RestoreDatabase failed 8007001e"));
  EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
  ExpectNoClientFault();
}

// The stream ends with its last log file. A byte after it, or a last file whose stored size
// was shrunk (its bytes then follow where the stream should end), fails the restore before
// it completes, so the server never takes a short file for a restored one.
TEST_F(Exchange2000RestoreTest, BytesAfterTheLastLogFileFailTheRestoreBeforeItCompletes) {
  net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  const StorageGroup group = ParseBackup(backup);
  ASSERT_FALSE(group.logs.empty());
  const size_t lastSize = group.logs.back().size();
  // The last header is 16 bytes long and ends where the last log's bytes begin. For a log of 4096
  // bytes the field starts 4104 bytes before the end.
  ASSERT_GT(lastSize, 0u);
  // The last file header's 64-bit size, 8 bytes into the header before the last bytes.
  const size_t lastSizeField = backup.size() - lastSize - 16 + 8;
  // Proves the offset before it is used to change the stream. As the low 32 bits equal the full
  // size, the upper half of the field is zero.
  ASSERT_EQ(GetLe32(backup.data() + lastSizeField), lastSize);

  Bytes extraByte = backup;
  extraByte.push_back(0);
  Bytes shrunk = backup;
  // Zeroing the low half therefore makes the stored size 0. The log's bytes stay in the stream and
  // are left over after the last file.
  PutLe32(shrunk.data() + lastSizeField, 0);
  for (const Bytes* bytes : {&extraByte, &shrunk}) {
    SCOPED_TRACE(bytes == &shrunk ? "last size shrunk to 0" : "one byte after the end");
    ClearLog();
    net_.ClearTrace("EXCH1");
    EXPECT_EQ(RunRestore(os_, u"EXCH1", *bytes), kExtraData);
    EXPECT_TRUE(Logged("Restrore file has extra data."));
    EXPECT_TRUE(Logged("RestoreDatabase failed 800703ee"));
    // The end of the stream is checked before the completing call, so that call must be missing
    // from the trace.
    EXPECT_TRUE(Trace("HrESERestoreComplete(").empty());
    EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
    ExpectNoClientFault();
  }
}

// The failures are injected into the operating system calls, which the provider uses for file data
// only when the library leaves the writing to it.
TEST_F(Exchange2000RestoreTest, FailuresOfTheProgramsOwnWritesAreReported) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  struct Case {
    OsOperation operation;
    Win32Error error;
    std::string line;
  };
  // The Win32 codes appear inside the logged result: 5 becomes 80070005 and 112 becomes 80070070.
  // The first line also shows that the share path, not the drive path, was opened.
  const Case cases[] = {
      {OsOperation::kCreateFile, win32::kAccessDenied,
       "CreateFile \\\\EXCH1\\D$\\Exchsrvr\\SG1\\priv1.edb failed 80070005"},
      {OsOperation::kFileWrite, win32::kDiskFull, "WriteFile failed 80070070"},
  };
  net_.CreateSmall2000("EXCH1");
  SetWrites(sim::RestoreWrites::kClient);
  const Bytes backup = BackUpAndWipe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearLog();
    net_.ClearTrace("EXCH1");
    FaultInjectingOs os(Os::Default());
    // Fails one operation of the chosen kind; a fresh wrapper in each round keeps the cases apart.
    os.FailOnce(c.operation, c.error);
    EXPECT_EQ(RunRestore(os, u"EXCH1", backup), HResultFromWin32(c.error));
    EXPECT_TRUE(Logged(c.line)) << ::testing::PrintToString(LogLines());
    EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
  }
}

// Tries one destination too many and one too few, for the first and the second database.
TEST_F(Exchange2000RestoreTest, ADestinationListOfAnotherLengthIsRefusedBeforeAnyFileOfIt) {
  sim::Server server = net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  const std::vector<sim::Database>& databases =
      server.description().services[0].storageGroups[0].databases;
  for (size_t index : {0u, 1u}) {
    for (int64_t delta : {1, -1}) {
      const sim::Database& database = databases[index];
      SCOPED_TRACE(database.name + " " + std::to_string(delta));
      ClearLog();
      net_.ClearTrace("EXCH1");
      sim::Fault fault;
      fault.kind = sim::FaultKind::kDestinations;
      fault.database = database.name;
      fault.delta = delta;
      SetFault(fault);
      EXPECT_EQ(RunRestore(os_, u"EXCH1", backup), kHrInvalidData);
      const size_t files = database.files.size();
      // For a database of 2 files and a delta of 1 the line reads 3 destinations for 2 files.
      EXPECT_TRUE(Logged("Database " + database.name + ": " + std::to_string(files + delta) +
                         " destinations for " + std::to_string(files) + " files"))
          << ::testing::PrintToString(LogLines());
      // The files of the databases before it, and none of its own.
      size_t before = 0;
      // For index 0 this stays 0, so no file at all may be opened; for index 1 it is the number of
      // files of the first database.
      for (size_t i = 0; i < index; ++i) before += databases[i].files.size();
      EXPECT_EQ(Trace("HrESERestoreOpenFile(").size(), before);
      EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
    }
  }
}

TEST_F(Exchange2000RestoreTest, LogNamesThatLeaveTheLogDirectoryAreRefusedBeforeAnyLogIsWritten) {
  net_.CreateSmall2000("EXCH1");
  const StorageGroup group = ParseBackup(BackUpAndWipe());
  const std::u16string good = u"C:\\Program Files\\Exchsrvr\\SG1\\E0000001.log";
  // The last parts are dot names, an empty name, one with forward slashes and ones with a colon,
  // with or without a directory before them.
  const std::u16string bad[] = {u"C:\\logs\\..",        u"C:\\logs\\.",   u"C:\\logs\\", u"..",
                                u"C:\\logs\\a/../../b", u"C:\\logs\\D:x", u"C:x.log"};
  for (const std::u16string& name : bad) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    ClearLog();
    net_.ClearTrace("EXCH1");
    StorageGroup changed = group;
    // The good name stands first, so a provider that checked each name just before writing it
    // would already have written a log.
    changed.logList = MultiString({good, name});
    changed.logs = {Bytes(10, 1), Bytes(10, 2)};
    EXPECT_EQ(RunRestore(os_, u"EXCH1", StreamOf(changed)), kHrInvalidName);
    EXPECT_TRUE(Logged("Log file name refused: " + Utf16ToUtf8(name)))
        << ::testing::PrintToString(LogLines());
    // Counts targets on a share only, since the database files have been opened by this point and
    // rightly appear in the trace.
    EXPECT_TRUE(Trace("HrESERestoreOpenFile(destination=\"\\\\").empty());
    EXPECT_FALSE(Logged("Restoring log file " + Utf16ToUtf8(good)));
    EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
  }
}

// Names that Windows would take for a device or for another file, and a second entry of the
// list under the same name in another case, refuse the list before any log is written.
TEST_F(Exchange2000RestoreTest, LogNamesThatWindowsWouldAliasAreRefusedBeforeAnyLogIsWritten) {
  net_.CreateSmall2000("EXCH1");
  const StorageGroup group = ParseBackup(BackUpAndWipe());
  const std::u16string good = u"C:\\Program Files\\Exchsrvr\\SG1\\E0000001.log";
  // Each entry pairs a log list with the name in it that must be the one reported.
  std::vector<std::pair<std::vector<std::u16string>, std::u16string>> lists;
  for (const std::u16string& name : RefusedFileNames()) {
    lists.push_back({{good, u"C:\\logs\\" + name}, u"C:\\logs\\" + name});
  }
  // The two entries sit in different directories on purpose: only their last parts count, because
  // all logs end up in one directory.
  for (const auto& [first, second] : SameFileNames()) {
    lists.push_back({{u"C:\\a\\" + first, u"D:\\b\\" + second}, u"D:\\b\\" + second});
  }
  // The same path in another case is a second entry for the same file on Windows.
  lists.push_back({{good, u"c:\\program files\\exchsrvr\\sg1\\e0000001.LOG"},
                   u"c:\\program files\\exchsrvr\\sg1\\e0000001.LOG"});
  for (const auto& [list, refused] : lists) {
    SCOPED_TRACE(Utf16ToUtf8(refused));
    ClearLog();
    net_.ClearTrace("EXCH1");
    StorageGroup changed = group;
    changed.logList = MultiString(list);
    // One body for each name keeps the stream well formed, so the refusal can only be due to the
    // names.
    changed.logs.assign(list.size(), Bytes(10, 1));
    EXPECT_EQ(RunRestore(os_, u"EXCH1", StreamOf(changed)), kHrInvalidName);
    EXPECT_TRUE(Logged("RestoreDatabase failed 8007007b"));
    // These names may hold characters that the log writes in escaped form, so the expected text is
    // escaped the same way.
    EXPECT_TRUE(Logged("Log file name refused: " + EscapedForLog(refused)))
        << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Trace("HrESERestoreOpenFile(destination=\"\\\\").empty());
    EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
  }
}

// Where the restore's log directory is the databases' own, a log named like one of their
// files would overwrite it.
TEST_F(Exchange2000RestoreTest, ALogNamedLikeARestoredDatabaseFileIsRefused) {
  net_.CreateSmall2000("EXCH1");
  net_.Edit("EXCH1", [](sim::ServerDescription& d) {
    // Points the logs at the directory the database files are restored to, which makes a clash
    // between the two kinds possible.
    d.services[0].storageGroups[0].restoreLogPath = "D:\\Exchsrvr\\SG1";
  });
  const StorageGroup group = ParseBackup(BackUpAndWipe());
  StorageGroup changed = group;
  // The first name is free. The second differs from the restored priv1.edb only in case, and must
  // be refused before the first is written.
  changed.logList = MultiString({u"C:\\logs\\E0000001.log", u"C:\\logs\\PRIV1.EDB"});
  changed.logs = {Bytes(10, 1), Bytes(10, 2)};
  EXPECT_EQ(RunRestore(os_, u"EXCH1", StreamOf(changed)), kHrInvalidName);
  EXPECT_TRUE(Logged("Log file name refused: C:\\logs\\PRIV1.EDB"))
      << ::testing::PrintToString(LogLines());
  EXPECT_TRUE(Trace("HrESERestoreOpenFile(destination=\"\\\\").empty());
  EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), 1u);
}

// The counterpart of the refusal tests: names that look unusual but are acceptable must pass the
// check and reach the library.
TEST_F(Exchange2000RestoreTest, OrdinaryLogNamesReachTheLogDirectory) {
  net_.CreateSmall2000("EXCH1");
  const StorageGroup group = ParseBackup(BackUpAndWipe());
  std::vector<std::u16string> list;
  for (const std::u16string& name : AcceptedFileNames()) list.push_back(u"C:\\logs\\" + name);
  StorageGroup changed = group;
  changed.logList = MultiString(list);
  // The bodies are filler, not real logs, so the test looks at names and targets and leaves the
  // result of the restore aside.
  changed.logs.assign(list.size(), Bytes(10, 1));
  (void)RunRestore(os_, u"EXCH1", StreamOf(changed));
  EXPECT_FALSE(LoggedText().find("Log file name refused") != std::string::npos) << LoggedText();
  for (const std::u16string& name : AcceptedFileNames()) {
    // Each name must appear once, directly under the environment's log path, whatever directory
    // stood before it in the list.
    EXPECT_EQ(Trace("HrESERestoreOpenFile(destination=\"\\\\EXCH1\\C$\\Program "
                    "Files\\Exchsrvr\\SG1\\" +
                    Utf16ToUtf8(name) + "\"")
                  .size(),
              1u)
        << Utf16ToUtf8(name);
  }
}

// Pins how a target is formed: SG1 and E0000009.log join to SG1E0000009.log.
TEST_F(Exchange2000RestoreTest, ALogNameWithoutABackslashIsTakenWhole) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  net_.CreateSmall2000("EXCH1");
  SetWrites(sim::RestoreWrites::kClient);
  StorageGroup group = ParseBackup(BackUpAndWipe());
  // No separator is added: the name lands beside the log directory's own name.
  group.logList = MultiString({u"E0000009.log"});
  group.logs = {Bytes(100, 9)};
  // The library accepts only targets in the log directory, so this restore is refused
  // there, after the program formed the target.
  EXPECT_TRUE(Failed(RunRestore(os_, u"EXCH1", StreamOf(group))));
  EXPECT_EQ(Trace("HrESERestoreOpenFile(destination=\"\\\\EXCH1\\C$\\Program "
                  "Files\\Exchsrvr\\SG1E0000009.log\"")
                .size(),
            1u);
}

// The load failure must be answered before the stream or the library is used.
TEST_F(Exchange2000RestoreTest, AnUnusableLibraryFailsTheRestoreBeforeAnyRead) {
  net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  FaultInjectingOs os(Os::Default());
  os.FailFromNow(OsOperation::kLoadLibrary, win32::kModNotFound);
  EXPECT_EQ(RunRestore(os, u"EXCH1", backup), kHrDllNotFound);
  // The provider returns ahead of its general failure line, so that line must not appear with this
  // code.
  EXPECT_FALSE(Logged("RestoreDatabase failed 80070485"));
}

// Here the program has to form the share path itself, and the length is refused before a file is
// created.
TEST_F(Exchange2000RestoreTest, ATargetPastThePathBufferIsRefused) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.streamingSize = 0;
  options.databaseSize = 100;
  options.logSize = 4096;
  options.restoreWrites = sim::RestoreWrites::kClient;
  sim::ServerDescription description = sim::MakeDescription(options);
  // Each round adds a backslash and 100 letters to the 2 characters of E:, so the loop stops after
  // 11 rounds at 1113 characters.
  std::string place = "E:";
  while (place.size() < 1100) place += "\\" + std::string(100, 'd');
  description.services[0].storageGroups[0].databases[0].files[0].restorePath = place + "\\x.edb";
  net_.Create(description, 1);
  const Bytes backup = BackUpAndWipe();
  EXPECT_EQ(RunRestore(os_, u"EXCH1", backup), kHrFilenameExcedRange);
  EXPECT_TRUE(Logged("RestoreDatabase failed 800700ce"));
  bool named = false;
  for (const std::string& line : LogLines()) {
    // A search that may match only at position 0 is a test of the beginning; the rest of the long
    // path is not compared.
    named = named || line.rfind("Target \\\\EXCH1\\E$\\ddd", 0) == 0;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(LogLines());
}

// Damages one header in each round, and the log must name the kind of header that was wrong.
TEST_F(Exchange2000RestoreTest, AWrongSignatureInAnyHeaderFailsWithThatHeadersLine) {
  net_.CreateSmall2000("EXCH1");
  const Bytes backup = BackUpAndWipe();
  const StorageGroup group = ParseBackup(backup);
  struct Case {
    size_t offset;
    std::string line;
    bool opened;  // the restore was open when the header was met
  };
  // The second offset skips 4 bytes, a 20-byte header and two UTF-16 names with their terminators.
  // For names of 27 and 19 characters that is 24 + 2 * 48 = 120, where the first database record
  // starts.
  const Case cases[] = {
      {4, "Backup hdr error 4b414261 00000001", false},
      {4 + 20 + 2 * (group.service.size() + group.instance.size() + 2), "bd sig error 4b414261",
       true},
      {EndOfDatabaseRecords(group), "Bad Element Header 4c494661", true},
      {EndOfDatabaseFiles(group), "Log hdr sig error 474f4c61", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearLog();
    net_.ClearTrace("EXCH1");
    Bytes flipped = backup;
    // Flips the lowest bit of the signature's first byte, which is its low byte in the stream, so
    // each logged value ends in 61 where the stored one ends in 60.
    flipped[c.offset] ^= 0x01;
    EXPECT_EQ(RunRestore(os_, u"EXCH1", flipped), kEFail);
    EXPECT_TRUE(Logged(c.line)) << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Logged("RestoreDatabase failed 80004005"));
    // The first header is read before the library is asked to open anything, so only the later
    // rows have a restore to abandon.
    EXPECT_EQ(Trace("HrESERestoreClose(abandon=1)").size(), c.opened ? 1u : 0u);
    ExpectNoClientFault();
  }
}

// A destination that is already a share path must not be turned into a share path again.
TEST_F(Exchange2000RestoreTest, ADestinationWithoutADriveLetterIsCreatedUnchanged) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databaseSize = 20000;
  options.streamingSize = 0;
  options.logSize = 4096;
  options.restoreWrites = sim::RestoreWrites::kClient;
  sim::ServerDescription description = sim::MakeDescription(options);
  const std::string unc = "\\\\EXCH1\\E$\\unc\\priv1.edb";
  description.services[0].storageGroups[0].databases[0].files[0].restorePath = unc;
  net_.Create(description, 1);
  std::filesystem::create_directories(Host("E:\\unc"));
  const Bytes backup = BackUpAndWipe();

  ASSERT_EQ(RunRestore(os_, u"EXCH1", backup), kSOk);
  // The library is given the path as it stands, and the next check finds the bytes at that same
  // place.
  EXPECT_EQ(Trace("HrESERestoreOpenFile(destination=\"" + unc + "\"").size(), 1u);
  EXPECT_EQ(ReadHostFile(Host("E:\\unc\\priv1.edb").string()),
            ParseBackup(backup).databases[0].files[0]);
  ExpectServerRestored();
}

}  // namespace
}  // namespace tarvex::testing
