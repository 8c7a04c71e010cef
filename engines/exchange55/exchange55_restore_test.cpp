// The Exchange 5.5 restore provider against the simulated EDBBCLI.DLL, through real streams.
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engines/exchange55/testing/engine_fixture.h"
#include "format/testing/file_names.h"
#include "platform/testing/simulated_shares.h"
#include "platform/unicode_text.h"

namespace tarvex::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPriv[] = "C:\\exchsrvr\\MDBDATA\\PRIV.EDB";
constexpr char kPub[] = "C:\\exchsrvr\\MDBDATA\\PUB.EDB";

// Judges a restore by the calls traced on the simulated server, the text in the log and the files
// at the server's drive paths. The helpers count calls exactly, so a test that restores more than
// once clears the trace before each round.
class Exchange55RestoreTest : public Exchange55EngineTest {
 protected:
  // Does not wipe the server, unlike StopStoreAndWipe(), so a file found afterwards may be older
  // than the restore. Tests that look at files after this compare contents, not mere existence.
  void StopStore() {
    sim::Server server = Server();
    std::string error;
    ASSERT_TRUE(sim::SetStoreRunning(server, false, &error)) << error;
  }

  // A full MDB backup of the server as it is.
  std::string MdbBackup() {
    std::string bytes;
    EXPECT_EQ(Backup(kMdb, false, true, &bytes), kSOk);
    // The backup leaves its own calls and log lines behind; uncleared, they would mix with those
    // of the restore under test.
    net_.ClearTrace(kServer55);
    testing::ClearLog();
    return bytes;
  }

  std::string RegisterCall() {
    const std::vector<std::string> calls = Calls("HrRestoreRegisterW");
    EXPECT_EQ(calls.size(), 1u);
    // An empty string makes the caller's substring checks fail, where calls[0] on an empty vector
    // would be undefined.
    return calls.empty() ? std::string() : calls[0];
  }

  // A failed restore told the server and ended its conversation, without registering.
  void ExpectEndedWithout(HRESULT failure) {
    EXPECT_TRUE(Calls("HrRestoreRegisterW").empty());
    const std::vector<std::string> completes = Calls("HrRestoreRegisterComplete");
    ASSERT_EQ(completes.size(), 1u);
    char told[32];
    // The closing parenthesis pins the result as the last argument of the traced call; for
    // kHrInvalidName the text is "result=0x8007007B)".
    std::snprintf(told, sizeof told, "result=0x%08X)", static_cast<unsigned>(failure));
    EXPECT_THAT(completes[0], HasSubstr(told));
    EXPECT_EQ(Calls("HrRestoreEnd").size(), 1u);
    EXPECT_THAT(LoggedText(), HasSubstr("Unable to perform restore.\n"));
    EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
  }
};

TEST_F(Exchange55RestoreTest, RegistrationCarriesLogRangeAndBackupLogDirectory) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  StopStore();
  struct Case {
    std::vector<std::u16string> logs;
    const char* range;
    const char* backupLogDirectory;
  };
  // EDB1F, edb20 and EDB21 read in base 16 are 31, 32 and 33. The directory stays that of the
  // earlier logs: the last one, from D:\else, does not replace it. Without logs the range keeps
  // its starting values, 0xFFFFFFFF = 4294967295 and 0, and no directory is passed.
  const Case cases[] = {
      {{u"\\data\\logs\\EDB1F.LOG", u"\\data\\logs\\edb20.log", u"D:\\else\\EDB21.LOG"},
       "lowLog=31, highLog=33",
       "backupLogPath=\"\\data\\logs\""},
      {{}, "lowLog=4294967295, highLog=0", "backupLogPath=null"},
  };
  for (const Case& c : cases) {
    net_.ClearTrace(kServer55);
    Stream55 stream;
    stream.Header(kMdb, 2)
        .File(1, u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", "priv")
        .File(2, u"C:\\exchsrvr\\MDBDATA\\PUB.EDB", "pub")
        .Logs(static_cast<uint32_t>(c.logs.size()));
    for (const std::u16string& log : c.logs) stream.File(0x21, log, "log");
    (void)Restore(stream.bytes());
    const std::string call = RegisterCall();
    EXPECT_THAT(call, HasSubstr(c.range));
    EXPECT_THAT(call, HasSubstr(c.backupLogDirectory));
    // The databases have exact places and placed logs are not mapped, so the map is empty in both
    // cases.
    EXPECT_THAT(call, HasSubstr("map=[], mapCount=0"));
  }
  // Logs without an exact place go into the log directory under their own names.
  EXPECT_EQ(FileAt("C:\\exchsrvr\\MDBDATA\\EDB1F.LOG"), "log");
  EXPECT_EQ(FileAt("C:\\exchsrvr\\MDBDATA\\edb20.log"), "log");
  EXPECT_EQ(FileAt(kPriv), "priv");
}

TEST_F(Exchange55RestoreTest, InexactFilesGoIntoTheRestoreMap) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  // Has to come before the backup, because the stream carries the type code that the server gives
  // for PUB.EDB. With 0x42 the file no longer counts as placed exactly, so its stored and restored
  // names are registered as a map entry, although they are equal here.
  net_.Edit(kServer55, [](sim::ServerDescription& d) { d.components[0].files[1].typeCode = 0x42; });
  const std::string bytes = MdbBackup();
  StopStoreAndWipe();
  EXPECT_EQ(Restore(bytes), kSOk);
  const std::string call = RegisterCall();
  EXPECT_THAT(call, HasSubstr("map=[\"C:\\exchsrvr\\MDBDATA\\PUB.EDB\" -> "
                              "\"C:\\exchsrvr\\MDBDATA\\PUB.EDB\"], mapCount=1"));
  // Taken from the logs in the backup, with the drive "C:" and the last backslash dropped.
  EXPECT_THAT(call, HasSubstr("backupLogPath=\"\\exchsrvr\\MDBDATA\""));
  EXPECT_EQ(FileAt(kPub).size(), 64u << 10);
}

TEST_F(Exchange55RestoreTest, LogsEveryLocationBeforeRegistering) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  const std::string bytes = MdbBackup();
  StopStoreAndWipe();
  EXPECT_EQ(Restore(bytes), kSOk);
  // One substring covers the order too: the list follows the success line directly. The codes are
  // printed in base 16, so 82 is kLogDirectoryCode (130) and 83 is kCheckpointCode (131).
  EXPECT_THAT(LoggedText(), HasSubstr("Databases successfully restored.\n"
                                      "Dir 82)C:\\exchsrvr\\MDBDATA\n"
                                      "Dir 83)C:\\exchsrvr\\MDBDATA\n"
                                      "Dir 01)C:\\exchsrvr\\MDBDATA\\PRIV.EDB\n"
                                      "Dir 02)C:\\exchsrvr\\MDBDATA\\PUB.EDB\n"));
}

TEST_F(Exchange55RestoreTest, RunningStoreServiceRefusesTheRestore) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  const std::string bytes = MdbBackup();
  // The store is still running and holds PRIV.EDB, the first file of the stream, so the restore
  // fails at its first open.
  EXPECT_EQ(Restore(bytes), kHrSharingViolation);
  EXPECT_THAT(LoggedText(),
              HasSubstr("Unable to open C:\\exchsrvr\\MDBDATA\\PRIV.EDB. Make sure the Store "
                        "service has been stopped before restoring.\n"));
  ExpectEndedWithout(kHrSharingViolation);
}

TEST_F(Exchange55RestoreTest, ExtraByteAfterTheLastLogFailsAfterEveryFileIsWritten) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  const std::string bytes = MdbBackup();
  StopStoreAndWipe();
  // The surplus byte is noticed once the last log is complete, so the files below have their full
  // length: 64 KiB for each database and 32 KiB for the log. The restore fails all the same and
  // registers nothing.
  EXPECT_EQ(Restore(bytes + std::string(1, '\0')), kExtraData);
  EXPECT_THAT(LoggedText(), HasSubstr("Restrore file has extra data.\n"));
  EXPECT_EQ(FileAt(kPriv).size(), 64u << 10);
  EXPECT_EQ(FileAt(kPub).size(), 64u << 10);
  EXPECT_EQ(FileAt("C:\\exchsrvr\\MDBDATA\\EDB00003.LOG").size(), 32u << 10);
  ExpectEndedWithout(kExtraData);
}

TEST_F(Exchange55RestoreTest, SecondDatabaseFileFailingStopsTheRestore) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  const std::string bytes = MdbBackup();
  StopStoreAndWipe();
  // The first creation, PRIV.EDB, succeeds and the second, PUB.EDB, is denied. PRIV.EDB stays on
  // disk at full size, since a failed restore does not remove what it has written.
  os_.FailAt(OsOperation::kCreateFile, 2, win32::kAccessDenied);
  const HRESULT denied = HResultFromWin32(win32::kAccessDenied);
  EXPECT_EQ(Restore(bytes), denied);
  EXPECT_EQ(FileAt(kPriv).size(), 64u << 10);
  EXPECT_FALSE(ExistsAt(kPub));
  const std::string log = LoggedText();
  EXPECT_THAT(log, HasSubstr("Unable to open file C:\\exchsrvr\\MDBDATA\\PUB.EDB for restore.\n"));
  EXPECT_THAT(log, HasSubstr("Unable to restore file.\n"));
  EXPECT_THAT(log, Not(HasSubstr("Databases successfully restored.\n")));
  ExpectEndedWithout(denied);
}

// A stream whose only file is one log element with the given type code and stored name.
std::string OneLog(uint16_t typeCode, const std::u16string& name) {
  return Stream55().Header(kMdb, 0).Logs(1).File(typeCode, name, "log").bytes();
}

TEST_F(Exchange55RestoreTest, RefusesFilesWithoutAPlaceOrWithUnusableNames) {
  StopStore();
  const std::u16string longPart(256, u'a');
  struct Case {
    uint16_t typeCode;
    std::u16string name;
    HRESULT result;
    std::string line;
  };
  // The log line adds a full stop of its own, so the name \x\.. shows as \x\... in the text.
  // longPart has 256 units, one more than kMaxNamePartUnits; as an extension it has 257, because
  // the dot belongs to the extension. For long names the expected text stops before the name.
  const Case cases[] = {
      {0x07, u"\\x\\OTHER.DAT", kHrFileNotFound,
       "Could not find a location for \\x\\OTHER.DAT (type 0007).\n"},
      {0x41, u"\\x\\OTHER.DAT", kHrFileNotFound,
       "Don't support inexact match in datbase directory yet.\n"},
      {0x21, u"\\x\\..", kHrInvalidName, "Invalid log file name in \\x\\...\n"},
      {0x21, u"\\x\\", kHrInvalidName, "Invalid log file name in \\x\\.\n"},
      {0x21, u"\\x\\EDB1:S.LOG", kHrInvalidName, "Invalid log file name in \\x\\EDB1:S.LOG.\n"},
      {0x21, u"\\x\\" + longPart + u".DAT", kHrFilenameExcedRange, "File name too long in "},
      {0x21, u"\\x\\EDB1." + longPart, kHrFilenameExcedRange, "File name too long in "},
      // Placed exactly, but its name would be read as a log number.
      {0x01, u"\\x\\EDB" + longPart + u".LOG", kHrFilenameExcedRange, "File name too long in "},
      {0x01, u"\\" + longPart + u"\\EDB1.LOG", kHrFilenameExcedRange,
       "Directory name too long in "},
  };
  for (const Case& c : cases) {
    net_.ClearTrace(kServer55);
    testing::ClearLog();
    // A refusal has to come before a destination is opened, so the number of file creations must
    // not move.
    const auto before = os_.Calls(OsOperation::kCreateFile);
    EXPECT_EQ(Restore(OneLog(c.typeCode, c.name)), c.result) << c.line;
    EXPECT_EQ(os_.Calls(OsOperation::kCreateFile), before) << c.line;
    EXPECT_THAT(LoggedText(), HasSubstr(c.line));
    ExpectEndedWithout(c.result);
  }
}

// A log placed in the log directory under its stored name must stay a file of its own there.
TEST_F(Exchange55RestoreTest, RefusesLogNamesThatWindowsWouldAliasOrDivert) {
  StopStore();
  for (const std::u16string& name : RefusedFileNames()) {
    const std::u16string stored = u"\\x\\" + name;
    SCOPED_TRACE(Utf16ToUtf8(stored));
    net_.ClearTrace(kServer55);
    testing::ClearLog();
    const auto before = os_.Calls(OsOperation::kCreateFile);
    EXPECT_EQ(Restore(OneLog(0x21, stored)), kHrInvalidName);
    EXPECT_EQ(os_.Calls(OsOperation::kCreateFile), before);
    EXPECT_THAT(LoggedText(),
                HasSubstr("Invalid log file name in " + EscapedForLog(stored) + ".\n"));
    ExpectEndedWithout(kHrInvalidName);
  }
}

// The second of two files placed under one name, in any case and from either list, would
// overwrite the first: it is refused, and the first stays as written.
TEST_F(Exchange55RestoreTest, RefusesASecondFilePlacedUnderTheSameName) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  StopStore();
  for (const auto& [first, second] : SameFileNames()) {
    // The first file stands either in the log list or in the database list. Both ways it goes to
    // the log directory, so the clash has to be seen across the lists.
    for (bool acrossLists : {false, true}) {
      const std::u16string stored = u"D:\\b\\" + second;
      SCOPED_TRACE(Utf16ToUtf8(stored) + (acrossLists ? " (database list)" : ""));
      net_.ClearTrace(kServer55);
      testing::ClearLog();
      Stream55 stream;
      if (acrossLists) {
        stream.Header(kMdb, 1).File(0x21, u"\\a\\" + first, "first").Logs(1);
      } else {
        stream.Header(kMdb, 0).Logs(2).File(0x21, u"\\a\\" + first, "first");
      }
      stream.File(0x22, stored, "second");
      const auto before = os_.Calls(OsOperation::kCreateFile);
      EXPECT_EQ(Restore(stream.bytes()), kHrInvalidName);
      // The one creation is the first file's. The next round creates the same name again without a
      // refusal, so names are compared within one restore, not between restores.
      EXPECT_EQ(os_.Calls(OsOperation::kCreateFile), before + 1);
      EXPECT_EQ(FileAt("C:\\exchsrvr\\MDBDATA\\" + Utf16ToUtf8(first)), "first");
      EXPECT_THAT(LoggedText(),
                  HasSubstr("Invalid log file name in " + EscapedForLog(stored) + ".\n"));
      ExpectEndedWithout(kHrInvalidName);
    }
  }
}

// The log directory here is the databases' directory: a log named like a database file
// restored before it would overwrite that file.
TEST_F(Exchange55RestoreTest, RefusesALogNamedLikeAFileRestoredBeforeIt) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  StopStore();
  const std::string bytes = Stream55()
                                .Header(kMdb, 2)
                                .File(1, u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", "priv")
                                .File(2, u"C:\\exchsrvr\\MDBDATA\\PUB.EDB", "pub")
                                .Logs(1)
                                .File(0x21, u"D:\\elsewhere\\priv.edb", "not a database")
                                .bytes();
  // The stored directory plays no part in the placement: the log would land at
  // C:\exchsrvr\MDBDATA\priv.edb, which differs from the restored PRIV.EDB in case alone.
  EXPECT_EQ(Restore(bytes), kHrInvalidName);
  EXPECT_EQ(FileAt(kPriv), "priv");
  EXPECT_THAT(LoggedText(), HasSubstr("Invalid log file name in D:\\elsewhere\\priv.edb.\n"));
  ExpectEndedWithout(kHrInvalidName);
}

TEST_F(Exchange55RestoreTest, OrdinaryLogNamesAreWrittenIntoTheLogDirectory) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  StopStore();
  Stream55 stream;
  stream.Header(kMdb, 0).Logs(static_cast<uint32_t>(AcceptedFileNames().size()));
  for (const std::u16string& name : AcceptedFileNames()) {
    // Each file holds its own name, so a log that landed in another's place would show in the
    // comparison below.
    stream.File(0x21, u"\\x\\" + name, Utf16ToUtf8(name));
  }
  (void)Restore(stream.bytes());
  EXPECT_THAT(LoggedText(), Not(HasSubstr("Invalid log file name")));
  for (const std::u16string& name : AcceptedFileNames()) {
    EXPECT_EQ(FileAt("C:\\exchsrvr\\MDBDATA\\" + Utf16ToUtf8(name)), Utf16ToUtf8(name));
  }
}

TEST_F(Exchange55RestoreTest, ExactPlaceIgnoresTheStoredName) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  StopStore();
  // Codes 1 and 2 have entries in the server's list, so the stored names are neither used nor
  // checked: one with a stray colon and an empty one both restore.
  const std::string bytes =
      Stream55().Header(kMdb, 2).File(1, u"..\\..:odd", "priv").File(2, u"", "pub").Logs(0).bytes();
  (void)Restore(bytes);
  EXPECT_EQ(FileAt(kPriv), "priv");
  EXPECT_EQ(FileAt(kPub), "pub");
  EXPECT_EQ(Calls("HrRestoreRegisterW").size(), 1u);
}

TEST_F(Exchange55RestoreTest, MissingLibraryRefusesTheRestore) {
  const std::string bytes = MdbBackup();
  // Set after the backup, so that the failure meets the restore's own load. No conversation has
  // begun by then, which is why ExpectEndedWithout() is not used here.
  os_.FailOnce(OsOperation::kLoadLibrary, win32::kModNotFound);
  EXPECT_EQ(Restore(bytes), kHrDllNotFound);
  EXPECT_TRUE(Calls("HrRestorePrepareW").empty());
}

}  // namespace
}  // namespace tarvex::testing
