// The Exchange 2000 backup provider against the simulated ESEBCLI2.DLL, driven through a
// backup stream as the Java side drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/exchange2000/testing/engine_fixture.h"
#include "platform/fault_injecting_os.h"
#include "platform/unicode_text.h"
#include "streams/active_backups.h"
#include "streams/conversation_guard.h"

namespace tarvex::testing {
namespace {

using exchange2000::testing::StorageGroup;

// Adds access to the simulated server's files. HostFile opens the server by the name EXCH1, so a
// test has to create that server before using it.
class Exchange2000BackupTest : public Exchange2000EngineTest {
 protected:
  // The server's files as the description names them, on the host.
  Bytes HostFile(const std::string& drivePath) {
    sim::Server server = net_.Open("EXCH1");
    std::filesystem::path host;
    EXPECT_TRUE(server.HostPath(drivePath, &host)) << drivePath;
    return ReadHostFile(host.string());
  }
};

// The reference run with default options: the parsed stream is compared with the server's
// description, and the file contents with the host's files, byte for byte.
TEST_F(Exchange2000BackupTest, FullBackupCarriesEveryDatabaseFileAndLogAndTruncates) {
  sim::Server server = net_.CreateSmall2000("EXCH1");
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent);
  ASSERT_EQ(run.start, kSOk);
  ASSERT_EQ(run.result, kSOk);

  const StorageGroup group = ParseBackup(run.bytes);
  EXPECT_EQ(group.service, u"Microsoft Information Store");
  EXPECT_EQ(group.instance, u"First Storage Group");
  const sim::StorageGroup& described = server.description().services[0].storageGroups[0];
  ASSERT_EQ(group.databases.size(), described.databases.size());
  for (size_t i = 0; i < described.databases.size(); ++i) {
    const sim::Database& database = described.databases[i];
    EXPECT_EQ(Utf16ToUtf8(group.databases[i].name), database.name);
    EXPECT_EQ(group.databases[i].guid, database.guid);
    const std::vector<std::string> files = Entries(group.databases[i].fileList);
    ASSERT_EQ(files.size(), database.files.size());
    for (size_t f = 0; f < files.size(); ++f) {
      EXPECT_EQ(files[f], database.files[f].path);
      EXPECT_EQ(group.databases[i].files[f].size(), database.files[f].size);
      EXPECT_EQ(group.databases[i].files[f], HostFile(files[f])) << files[f];
    }
  }
  EXPECT_FALSE(Entries(group.logList).empty());
  // Each entry of the log list has to be followed by one file element of its own, since the
  // elements carry no names.
  EXPECT_EQ(Entries(group.logList).size(), group.logs.size());

  EXPECT_EQ(Trace("HrESEBackupSetup(").size(), 1u);
  EXPECT_NE(Trace("HrESEBackupSetup(")[0].find("type=1"), std::string::npos);
  EXPECT_EQ(Trace("HrESEBackupTruncateLogs(").size(), 1u);
  // One call in the trace shows that Backup ended the conversation as a success and that the
  // provider's destructor did not end it again.
  EXPECT_EQ(Trace("HrESEBackupInstanceEnd(succeeded=1)").size(), 1u);
  EXPECT_EQ(Trace("HrESEBackupEnd(").size(), 1u);
  ExpectNoClientFault();
}

// Because the logs stay on the server, they can still be read from the host after the run and
// compared with the stream.
TEST_F(Exchange2000BackupTest, KeepLogsNeverTruncatesAndTheLogsAreCopiedWhole) {
  net_.CreateSmall2000("EXCH1");
  BackupOptions options;
  options.keepLogs = true;
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, options);
  ASSERT_EQ(run.result, kSOk);
  const StorageGroup group = ParseBackup(run.bytes);
  const std::vector<std::string> logs = Entries(group.logList);
  ASSERT_EQ(logs.size(), group.logs.size());
  size_t compared = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    // The patch files go when the backup ends; the logs stay.
    if (logs[i].ends_with(".pat")) continue;
    EXPECT_EQ(group.logs[i], HostFile(logs[i])) << logs[i];
    ++compared;
  }
  // Without this, a list made up only of patch files would pass with nothing compared.
  EXPECT_GT(compared, 0u);
  EXPECT_TRUE(Trace("HrESEBackupTruncateLogs").empty());
  ExpectNoClientFault();
}

// A logs-only backup still writes one record for each database, but with an empty file list, so
// the walk over the database files has nothing to open.
TEST_F(Exchange2000BackupTest, LogsOnlyBackupIsTypeTwoAndStillReportsTheDatabases) {
  sim::Server server = net_.CreateSmall2000("EXCH1");
  BackupOptions options;
  options.logsOnly = true;
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, options);
  ASSERT_EQ(run.result, kSOk);

  const StorageGroup group = ParseBackup(run.bytes);
  const sim::StorageGroup& described = server.description().services[0].storageGroups[0];
  ASSERT_EQ(group.databases.size(), described.databases.size());
  for (size_t i = 0; i < described.databases.size(); ++i) {
    EXPECT_EQ(Utf16ToUtf8(group.databases[i].name), described.databases[i].name);
    // A single NUL is the stored form of an empty list; the copy in the provider writes it for a
    // null list too.
    EXPECT_EQ(group.databases[i].fileList, std::u16string(1, u'\0'));
    EXPECT_TRUE(group.databases[i].files.empty());
  }
  EXPECT_FALSE(group.logs.empty());
  ASSERT_EQ(Trace("HrESEBackupSetup(").size(), 1u);
  EXPECT_NE(Trace("HrESEBackupSetup(")[0].find("type=2"), std::string::npos);
  EXPECT_TRUE(Trace("HrESEBackupOpenFile(path=\"D:").empty());
  // Logs-only still truncates: the type of the backup and keepLogs are separate options.
  EXPECT_EQ(Trace("HrESEBackupTruncateLogs(").size(), 1u);
  ExpectNoClientFault();
}

// Both groups get the same name, so the walk matches at index 0 and again at index 1, and the
// second match overwrites the first. The database name then tells which group was really copied.
TEST_F(Exchange2000BackupTest, OfTwoRecordsWithTheWantedNameTheLaterIsBackedUp) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.storageGroups = 2;
  options.databaseSize = 8192;
  options.streamingSize = 0;
  options.logSize = 4096;
  sim::ServerDescription description = sim::MakeDescription(options);
  description.services[0].storageGroups[1].name = "First Storage Group";
  net_.Create(description, 1);

  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent);
  ASSERT_EQ(run.result, kSOk);
  const StorageGroup group = ParseBackup(run.bytes);
  ASSERT_EQ(group.databases.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(group.databases[0].name),
            description.services[0].storageGroups[1].databases[0].name);
  // Both lines are needed to show that the walk did not stop at the first match.
  EXPECT_TRUE(Logged("0 First Storage Group"));
  EXPECT_TRUE(Logged("1 First Storage Group"));
}

// The miss is found after HrESEBackupPrepare has succeeded, so there is a conversation to end even
// though Setup was never called.
TEST_F(Exchange2000BackupTest, AnInstanceTheServerDoesNotReportFailsTheStart) {
  net_.CreateSmall2000("EXCH1");
  const BackupRun run = RunBackup(os_, u"EXCH1", u"Microsoft Information Store|No Such Group");
  EXPECT_EQ(run.start, kEFail);
  EXPECT_EQ(run.result, kEFail);
  EXPECT_TRUE(run.bytes.empty());
  EXPECT_TRUE(Logged("0 First Storage Group"));
  EXPECT_TRUE(Logged("Failed to find instance 'No Such Group'"));
  EXPECT_TRUE(Trace("HrESEBackupSetup").empty());
  // Prepare ends the conversation itself on failure, and the destructor must add no second release
  // or end.
  EXPECT_EQ(Trace("ESEBackupFreeInstanceInfo(").size(), 1u);
  EXPECT_EQ(Trace("HrESEBackupEnd(").size(), 1u);
}

// Cutting the component name is the first step of opening the conversation, ahead of any library
// call, so a name without a bar fails before the server is asked.
TEST_F(Exchange2000BackupTest, AComponentWithoutABarFailsAndPrepareLogsNothing) {
  net_.CreateSmall2000("EXCH1");
  const BackupRun run = RunBackup(os_, u"EXCH1", u"Microsoft Information Store");
  EXPECT_EQ(run.start, kEFail);
  EXPECT_TRUE(run.bytes.empty());
  // Only the close's lines with the error text.
  const std::vector<std::string> lines = LogLines();
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("(80004005)"), std::string::npos) << line;
  }
  EXPECT_TRUE(Trace("HrESEBackupPrepare").empty());
}

TEST_F(Exchange2000BackupTest, AnUnusableLibraryFailsTheStart) {
  net_.CreateSmall2000("EXCH1");
  FaultInjectingOs os(Os::Default());
  // With the load failing, the client is not loaded and Prepare returns kHrDllNotFound before it
  // looks at the component name.
  os.FailFromNow(OsOperation::kLoadLibrary, win32::kModNotFound);
  const BackupRun run = RunBackup(os, u"EXCH1", kComponent);
  EXPECT_EQ(run.start, kHrDllNotFound);
  EXPECT_TRUE(run.bytes.empty());
}

// Compares the whole log, not single lines, so an added, missing or reordered message fails the
// test. With keepLogs on and no failure, the expected lines are the instance walk, then three
// lines for each file, with a heading line before each database.
TEST_F(Exchange2000BackupTest, ANormalRunLogsEveryStepInOrder) {
  sim::Server server = net_.CreateSmall2000("EXCH1");
  BackupOptions options;
  options.keepLogs = true;
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, options);
  ASSERT_EQ(run.result, kSOk);
  const StorageGroup group = ParseBackup(run.bytes);

  std::vector<std::string> expected = {"0 First Storage Group",
                                       "Backup up inst First Storage Group"};
  const sim::StorageGroup& described = server.description().services[0].storageGroups[0];
  for (size_t i = 0; i < described.databases.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "backing up %08zx", i);
    // The heading has the index in eight hex digits, so the first database gives "backing up
    // 00000000".
    expected.push_back(line);
    for (const sim::DatabaseFile& file : described.databases[i].files) {
      expected.push_back("backing up file " + file.path);
      expected.push_back("size should = " + std::to_string(file.size));
      expected.push_back("Read total " + std::to_string(file.size));
    }
  }
  const std::vector<std::string> logs = Entries(group.logList);
  for (size_t i = 0; i < logs.size(); ++i) {
    expected.push_back("backing up log file " + logs[i]);
    // The description is not used for the log sizes; they come from the parsed stream, which the
    // copy holds to the announced size.
    expected.push_back("size should = " + std::to_string(group.logs[i].size()));
    expected.push_back("Read total " + std::to_string(group.logs[i].size()));
  }
  EXPECT_EQ(LogLines(), expected);
}

// Covers the edges of the copy loop with its pieces of 16384 bytes: an empty file, a single byte,
// exactly one piece, one byte more than a piece, and 5242883 bytes, which is 320 whole pieces and
// 3 bytes.
TEST_F(Exchange2000BackupTest, FilesAtPieceBoundariesAndSeveralDatabasesAreCopiedWhole) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databases = 3;
  options.streamingSize = 0;
  options.logSize = 4096;
  sim::ServerDescription description = sim::MakeDescription(options);
  std::vector<sim::Database>& databases = description.services[0].storageGroups[0].databases;
  const uint64_t sizes[] = {0, 1, 16384, 16385, (5u << 20) + 3};
  databases[0].files.clear();
  for (uint64_t size : sizes) {
    databases[0].files.push_back(
        {"D:\\Exchsrvr\\SG1\\size" + std::to_string(size) + ".edb", size, "", 0});
  }
  databases[1].files[0].size = 16384;
  databases[2].files[0].size = 1;
  net_.Create(description, 2);

  BackupOptions backup;
  backup.keepLogs = true;
  backup.piece = 7000;  // pieces that never line up with the engine's
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, backup);
  ASSERT_EQ(run.result, kSOk);
  const StorageGroup group = ParseBackup(run.bytes);
  ASSERT_EQ(group.databases.size(), 3u);
  ASSERT_EQ(group.databases[0].files.size(), std::size(sizes));
  for (size_t f = 0; f < std::size(sizes); ++f) {
    EXPECT_EQ(group.databases[0].files[f].size(), sizes[f]);
    EXPECT_EQ(group.databases[0].files[f], HostFile(databases[0].files[f].path));
  }
  // These two follow the five files of the first database in the stream, so a length error in any
  // of those would shift them too.
  EXPECT_EQ(group.databases[1].files[0], HostFile(databases[1].files[0].path));
  EXPECT_EQ(group.databases[2].files[0], HostFile(databases[2].files[0].path));
  // Every read asks for one whole piece.
  for (const std::string& line : Trace("HrESEBackupReadFile(")) {
    EXPECT_NE(line.find("size=16384"), std::string::npos) << line;
  }
  ExpectNoClientFault();
}

// The library announces 65536 bytes and delivers more, fewer or none. Each run must fail with
// kHrReadFault and leave a stream that is a prefix of the one from a good run.
TEST_F(Exchange2000BackupTest, ALibraryThatDeliversOtherThanItAnnouncedFailsTheBackup) {
  struct Case {
    int64_t delta;
    uint64_t delivered;
  };
  const uint64_t size = 65536;
  const Case cases[] = {
      {1, size + 1}, {-1, size - 1}, {20000, size + 16384 - 0}, {-static_cast<int64_t>(size), 0}};
  net_.CreateSmall2000("EXCH1");
  BackupOptions keep;
  keep.keepLogs = true;
  const BackupRun clean = RunBackup(os_, u"EXCH1", kComponent, keep);
  ASSERT_EQ(clean.result, kSOk);
  // The offset just past the first file's last byte in a good stream; the expected stream lengths
  // below are counted from it.
  const size_t end = EndOfFirstFile(ParseBackup(clean.bytes));
  const std::string file = "D:\\Exchsrvr\\SG1\\priv1.edb";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    ClearLog();
    net_.Edit("EXCH1", [&](sim::ServerDescription& d) {
      sim::Fault fault;
      fault.kind = sim::FaultKind::kSizeMismatch;
      fault.file = file;
      fault.delta = c.delta;
      d.faults = {fault};
    });
    const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, keep);
    EXPECT_EQ(run.start, kSOk);
    EXPECT_EQ(run.result, kHrReadFault);
    // Never a byte past the announced size; too few leave the element short.
    const size_t expectedEnd = c.delta > 0 ? end : end - (size - c.delivered);
    ASSERT_EQ(run.bytes.size(), expectedEnd);
    EXPECT_TRUE(std::equal(run.bytes.begin(), run.bytes.end(), clean.bytes.begin()));
    // The log counts the surplus of the one read that went over, which is at most a piece: a delta
    // of 20000 is reported as 65536 + 16384 = 81920 bytes, a delta of 1 as 65537.
    const uint64_t delivered = c.delta > 0 ? size + std::min<int64_t>(c.delta, 16384) : c.delivered;
    EXPECT_TRUE(Logged("File " + file + ": size announced " + std::to_string(size) +
                       ", bytes delivered " + std::to_string(delivered)))
        << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Logged("BackupElement db failed 8007001e"));
    EXPECT_FALSE(Trace("HrESEBackupInstanceEnd(succeeded=0)").empty());
    ExpectNoClientFault();
  }
}

// The first read returns 0 while total and the announced size are both 0, so the copy succeeds
// without writing any data.
TEST_F(Exchange2000BackupTest, AnEmptyFileIsItsHeaderAlone) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.streamingSize = 0;
  options.databaseSize = 0;
  options.logSize = 4096;
  net_.Create(options);
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent);
  ASSERT_EQ(run.result, kSOk);
  const StorageGroup group = ParseBackup(run.bytes);
  ASSERT_EQ(group.databases.size(), 1u);
  ASSERT_EQ(group.databases[0].files.size(), 1u);
  EXPECT_TRUE(group.databases[0].files[0].empty());
  EXPECT_TRUE(Logged("size should = 0"));
  EXPECT_TRUE(Logged("Read total 0"));
}

// The client closes after 262144 bytes of a 4 MiB database, so the next write to the stream fails
// with the Win32 code 232, seen as 800700e8.
TEST_F(Exchange2000BackupTest, TheClientClosingDuringAFileCopyEndsTheConversation) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databaseSize = 4u << 20;
  net_.Create(options);
  BackupOptions early;
  early.closeAfterBytes = 256 << 10;
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, early);
  EXPECT_EQ(run.start, kSOk);
  EXPECT_EQ(run.result, HResultFromWin32(win32::kNoData));
  EXPECT_TRUE(Logged("WriteStream data failed 800700e8"));
  EXPECT_TRUE(Logged("BackupElement db failed 800700e8"));
  // The failed write must not skip the close: the file is given back first, then the conversation
  // is ended as failed.
  EXPECT_EQ(Trace("HrESEBackupCloseFile(").size(), 1u);
  EXPECT_EQ(Trace("HrESEBackupInstanceEnd(succeeded=0)").size(), 1u);
  // The commit is never reached, so the server keeps its logs.
  EXPECT_TRUE(Trace("HrESEBackupTruncateLogs").empty());
  ExpectNoClientFault();
}

// Makes one library call at a time fail with the same code and expects that code as the result of
// the run, whichever step it hits. A failed close counts as well, although every byte had been
// copied by then.
TEST_F(Exchange2000BackupTest, LibraryFailuresEndTheBackupWithTheirLine) {
  struct Case {
    const char* call;
    const char* line;
  };
  const Case cases[] = {
      {"HrESEBackupPrepare", "HrESEBackupPrepare failed c7ff1234"},
      {"HrESEBackupSetup", "Failed to setup c7ff1234"},
      {"HrESEBackupOpenFile", "HrESEBackupOpenFile failed c7ff1234"},
      {"HrESEBackupReadFile", "HrESEBackupReadFile failed c7ff1234"},
      {"HrESEBackupCloseFile", "HrESEBackupCloseFile failed c7ff1234"},
      {"HrESEBackupGetLogAndPatchFiles", "HrESEBackupGetLogAndPatchFiles failed c7ff1234"},
      {"HrESEBackupTruncateLogs", nullptr},
  };
  net_.CreateSmall2000("EXCH1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ClearLog();
    net_.Edit("EXCH1", [&](sim::ServerDescription& d) {
      sim::Fault fault;
      fault.kind = sim::FaultKind::kFail;
      fault.call = c.call;
      // A code unlike the provider's own, so a result that matches it can only have been passed
      // through from the library.
      fault.code = 0xC7FF1234;
      d.faults = {fault};
    });
    const BackupRun run = RunBackup(os_, u"EXCH1", kComponent);
    EXPECT_EQ(run.result, MakeHResult(0xC7FF1234));
    // The truncation has no line of its own in the provider, so only the result is checked for it.
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(c.line)) << ::testing::PrintToString(LogLines());
    }
    ExpectNoClientFault();
  }
}

// Once the logs are truncated the stream is their only copy: a failed end after that is
// logged and the backup stands. Without a truncation the failure is the result.
TEST_F(Exchange2000BackupTest, AFailedEndFailsTheBackupOnlyWhenNoLogWasTruncated) {
  net_.CreateSmall2000("EXCH1");
  for (const bool keepLogs : {false, true}) {
    SCOPED_TRACE(keepLogs ? "keepLogs" : "truncating");
    ClearLog();
    // The truncations are counted for each pass, so the trace of the pass before has to go.
    net_.ClearTrace("EXCH1");
    net_.Edit("EXCH1", [&](sim::ServerDescription& d) {
      sim::Fault fault;
      fault.kind = sim::FaultKind::kFail;
      fault.call = "HrESEBackupEnd";
      fault.code = 0xC7FF1234;
      fault.thereafter = true;  // each run's end
      d.faults = {fault};
    });
    BackupOptions options;
    options.keepLogs = keepLogs;
    const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, options);
    EXPECT_EQ(run.start, kSOk);
    // With the logs truncated the failed end is only logged and the result stays kSOk; with
    // keepLogs the server still has its logs, and the code of the failed end becomes the result.
    EXPECT_EQ(run.result, keepLogs ? MakeHResult(0xC7FF1234) : kSOk);
    EXPECT_EQ(Trace("HrESEBackupTruncateLogs(").size(), keepLogs ? 0u : 1u);
    EXPECT_TRUE(Logged("HrESEBackupEnd failed c7ff1234")) << ::testing::PrintToString(LogLines());
    if (!keepLogs) ParseBackup(run.bytes);  // whole: the only copy of the truncated logs
    ExpectNoClientFault();
  }
}

// The shutdown runs from the reader's callback while the worker is copying. Where the worker is at
// that moment varies, so the test asks only for some failure, not for a certain code.
TEST_F(Exchange2000BackupTest, AnAbortFromAnotherThreadFailsTheBackupWithoutHarm) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databaseSize = 2u << 20;
  options.streamingSize = 0;
  net_.Create(options);
  // A few moments: after the first piece, and with the worker inside a slow read.
  for (int slow = 0; slow < 2; ++slow) {
    SCOPED_TRACE(slow);
    net_.Edit("EXCH1", [&](sim::ServerDescription& d) {
      d.faults.clear();
      if (slow == 0) return;
      sim::Fault fault;
      fault.kind = sim::FaultKind::kSlow;
      fault.call = "HrESEBackupReadFile";
      fault.milliseconds = 5;
      fault.use = 1;
      fault.thereafter = true;
      d.faults = {fault};
    });
    BackupOptions abort;
    abort.piece = 4096;
    bool aborted = false;
    abort.afterRead = [&](size_t) {
      // The callback runs after each read, so the flag limits the shutdown to one for each run.
      if (!aborted) ShutdownExchange(os_);
      aborted = true;
    };
    const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, abort);
    EXPECT_EQ(run.start, kSOk);
    EXPECT_TRUE(Failed(run.result));
    // A backup that was aborted must also have left the list of active backups.
    EXPECT_EQ(ActiveBackups::Instance().Count(), 0u);
    EXPECT_TRUE(Trace("HrESEBackupTruncateLogs").empty());
    // The trace is not cleared between the passes, so the count grows: 1 after the first pass and
    // 2 after the second, which is one failed end for each run.
    EXPECT_EQ(Trace("HrESEBackupInstanceEnd(succeeded=0)").size(), size_t(slow) + 1);
    ExpectNoClientFault();
  }
}

// The log list belongs to the library and is held by BackupLogs while the logs are copied. An
// abort in that time must not lose it or free it twice.
TEST_F(Exchange2000BackupTest, AnAbortWhileTheLogListIsHeldStillGivesTheListBack) {
  sim::CreateOptions options;
  options.name = "EXCH1";
  options.databaseSize = 16384;
  options.streamingSize = 0;
  options.logSize = 256u << 10;  // the logs outgrow the pipe many times over
  net_.Create(options);
  BackupOptions keep;
  keep.keepLogs = true;
  // This run only measures where the log part begins. It keeps the logs, so the second run finds
  // the same files and the offset holds for it too.
  const BackupRun clean = RunBackup(os_, u"EXCH1", kComponent, keep);
  ASSERT_EQ(clean.result, kSOk);
  // Once the log header has been read, the worker holds the list and is in its logs.
  const size_t logHeaderRead = EndOfDatabaseFiles(ParseBackup(clean.bytes)) + 8;

  ClearLog();
  net_.ClearTrace("EXCH1");
  BackupOptions abort;
  abort.piece = 4096;
  bool aborted = false;
  abort.afterRead = [&](size_t read) {
    // Waits until the reader is past the log header, since an earlier shutdown could come before
    // the list was fetched.
    if (aborted || read < logHeaderRead) return;
    ShutdownExchange(os_);
    aborted = true;
  };
  const BackupRun run = RunBackup(os_, u"EXCH1", kComponent, abort);
  EXPECT_TRUE(aborted);
  // The abort shows as the same code whether the worker meets it in a write to the stream or in
  // the guard of a library call.
  EXPECT_EQ(run.result, kConversationEnded);
  // The log header follows the list, so the list was held; the abort meets the worker at
  // its next pipe write or library call, whichever comes first.
  EXPECT_FALSE(Logged("HrESEBackupGetLogAndPatchFiles failed 80004004"))
      << ::testing::PrintToString(LogLines());
  // The open parenthesis in the pattern keeps the calls of ESEBackupFreeInstanceInfo out of the
  // count.
  EXPECT_EQ(Trace("ESEBackupFree(").size(), 1u);
  // This run does not ask to keep the logs, so an empty trace means that the abort stopped it
  // before the truncation.
  EXPECT_TRUE(Trace("HrESEBackupTruncateLogs").empty());
  ExpectNoClientFault();
}

}  // namespace
}  // namespace tarvex::testing
