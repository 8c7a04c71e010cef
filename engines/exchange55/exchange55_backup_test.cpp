// The Exchange 5.5 backup provider against the simulated EDBBCLI.DLL, through real streams.
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engines/exchange55/exchange55_backup_provider.h"
#include "engines/exchange55/testing/engine_fixture.h"
#include "format/exchange55_layout.h"
#include "platform/error_text.h"
#include "platform/testing/simulated_shares.h"
#include "streams/active_backups.h"

namespace tarvex::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The value is copied in the machine's byte order with no bounds check, so the stream must reach
// at + 4. Copying the bytes also makes an unaligned offset harmless, which matters because names
// of any length come before the later fields.
uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Byte offsets of a stream whose component name has `nameUnits` units with its NUL.
constexpr size_t kStreamHeaderAt = 4;
// The 16 header bytes are four words: signature, layout version, count of database files and name
// length in units. For the 21 units of the DS name the result is 4 + 16 + 42 = 62, the offset of
// the first element.
size_t AfterName(size_t nameUnits) { return kStreamHeaderAt + 16 + 2 * nameUnits; }

// An own suite name for the shared fixture, which supplies the simulated servers, the trace and
// the Backup and Restore helpers.
class Exchange55BackupTest : public Exchange55EngineTest {};

// Takes a full and a logs-only stream of each component, wipes the server and puts all four back.
// The streams are checked before the wipe, so a wrong layout shows up apart from a wrong restore.
TEST_F(Exchange55BackupTest, BackupsOfBothComponentsRestoreByteForByte) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  // Full backups truncate the logs; the logs written after them come with logs-only backups.
  std::string mdbFull, dsFull, mdbLogs, dsLogs;
  // The two flags are logs-only and keep-logs, in that order; both are false here, so this is a
  // full backup that truncates.
  ASSERT_EQ(Backup(kMdb, false, false, &mdbFull), kSOk);
  ASSERT_EQ(Backup(kDs, false, false, &dsFull), kSOk);
  {
    std::string error;
    ASSERT_TRUE(sim::AddLogs(Server(), 2, "", &error)) << error;
  }
  ASSERT_EQ(Backup(kMdb, true, false, &mdbLogs), kSOk);
  ASSERT_EQ(Backup(kDs, true, false, &dsLogs), kSOk);
  for (const std::string* stream : {&mdbFull, &dsFull, &mdbLogs, &dsLogs}) {
    // Twenty bytes are the version word and the whole header, which covers the word reads from
    // offset 0 to 16 here and below.
    ASSERT_GE(stream->size(), 20u);
    EXPECT_EQ(Word(*stream, 0), 55u);
    EXPECT_EQ(Word(*stream, 4), exchange55::kStreamSignature);
    EXPECT_EQ(Word(*stream, 8), exchange55::kLayoutVersion);
  }
  // The MDB component has two database files, PRIV.EDB and PUB.EDB, while the DS component has
  // DIR.EDB alone.
  EXPECT_EQ(Word(mdbFull, 12), 2u);
  EXPECT_EQ(Word(dsFull, 12), 1u);
  // A logs-only stream: no database file, the log header right after the name.
  EXPECT_EQ(Word(dsLogs, 12), 0u);
  // "Exchange DS Database" has 20 characters, and the stored length counts the NUL as well.
  EXPECT_EQ(Word(dsLogs, 16), 21u);
  EXPECT_EQ(Word(dsLogs, AfterName(21)), exchange55::kLogSignature);

  StopStoreAndWipe();
  // The restores run in the order of the backups: the database files come back with the full
  // streams, then the logs-only streams add the logs written later.
  for (const std::string* stream : {&mdbFull, &dsFull, &mdbLogs, &dsLogs}) {
    EXPECT_EQ(Restore(*stream), kSOk);
  }
  const sim::CheckReport report = sim::CheckServer(Server());
  EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.differences);
  // A comparison that looked at no file would have no difference to report either, so the count
  // keeps an empty check from passing.
  EXPECT_GT(report.filesChecked, 0u);
  EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
}

// A full backup must prepare with flags 0 and type 1 and list the databases once; a logs-only
// backup must prepare with flags 1 and type 2 and not ask for the databases at all.
TEST_F(Exchange55BackupTest, PrepareValuesFollowTheKindOfBackup) {
  struct Case {
    bool logsOnly;
    const char* values;
    size_t databaseListings;
  };
  for (const Case& c :
       {Case{false, "flags=0x0, backupType=0x1", 1}, Case{true, "flags=0x1, backupType=0x2", 0}}) {
    // Both passes use the same server, so the trace is emptied to make the call counts below
    // belong to one backup.
    net_.ClearTrace(kServer55);
    std::string bytes;
    ASSERT_EQ(Backup(kDs, c.logsOnly, true, &bytes), kSOk);
    const std::vector<std::string> prepares = Calls("HrBackupPrepareW");
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_THAT(prepares[0], HasSubstr(c.values));
    EXPECT_EQ(Calls("HrBackupGetDatabaseNamesW").size(), c.databaseListings);
  }
}

// The pass that keeps the logs comes first, so the truncating pass still finds them. The closing
// message is expected in both, as it speaks of the files copied and not of the truncation.
TEST_F(Exchange55BackupTest, KeepLogsLeavesTheLogsUntruncated) {
  for (bool keepLogs : {true, false}) {
    net_.ClearTrace(kServer55);
    testing::ClearLog();
    std::string bytes;
    ASSERT_EQ(Backup(kMdb, false, keepLogs, &bytes), kSOk);
    EXPECT_EQ(Calls("HrBackupTruncateLogs").size(), keepLogs ? 0u : 1u);
    EXPECT_THAT(LoggedText(), HasSubstr("All logs and files backed up.\n"));
  }
}

// Once the logs are truncated the stream is their only copy: a failed HrBackupEnd after
// that is logged and the backup stands. Without a truncation the failure is the result.
TEST_F(Exchange55BackupTest, AFailedEndFailsTheBackupOnlyWhenNoLogWasTruncated) {
  constexpr uint32_t kCode = 0xC7FE1234;
  sim::Fault fault;
  fault.kind = sim::FaultKind::kFail;
  fault.call = "HrBackupEnd";
  fault.code = kCode;
  fault.thereafter = true;  // each run's end
  for (const bool keepLogs : {false, true}) {
    SCOPED_TRACE(keepLogs ? "keepLogs" : "truncating");
    net_.ClearTrace(kServer55);
    testing::ClearLog();
    // The fault is set anew for each pass, so both meet the same failing end.
    SetFaults({fault});
    std::string bytes;
    EXPECT_EQ(Backup(kMdb, false, keepLogs, &bytes), keepLogs ? MakeHResult(kCode) : kSOk);
    EXPECT_EQ(Calls("HrBackupTruncateLogs").size(), keepLogs ? 0u : 1u);
    // One call even though it fails: the end of a conversation isn't tried again.
    EXPECT_EQ(Calls("HrBackupEnd").size(), 1u);
    // The error text is logged in both passes. After a truncation it is the only sign of the
    // failure, because the result is then kSOk.
    EXPECT_THAT(LoggedText(), HasSubstr(ErrorText(os_, MakeHResult(kCode)) + "\n"));
    EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
  }
}

// A size of 0 must still give a full element of header and name, with no bytes behind it, and the
// file must be opened and closed like any other.
TEST_F(Exchange55BackupTest, EmptyFileHasItsElementAndIsClosed) {
  net_.Edit(kServer55, [](sim::ServerDescription& d) { d.components[1].files[0].size = 0; });
  {
    // The file on disk matches the description.
    std::filesystem::path host;
    ASSERT_TRUE(Server().HostPath("C:\\exchsrvr\\DSADATA\\DIR.EDB", &host));
    std::filesystem::resize_file(host, 0);
  }
  std::string bytes;
  ASSERT_EQ(Backup(kDs, false, true, &bytes), kSOk);
  // The backup is a full one of the DS component, so its single file element starts right after
  // the 21-unit name, at offset 62.
  const size_t element = AfterName(21);
  EXPECT_EQ(Word(bytes, element), exchange55::kFileSignature);
  EXPECT_EQ(Word(bytes, element + 8), 0u);  // file size
  EXPECT_EQ(Word(bytes, element + 12), 0u);
  const std::u16string name = u"C:\\exchsrvr\\DSADATA\\DIR.EDB";
  // The word at + 20 is the length of the file name with its NUL, and the name itself starts at +
  // 24.
  EXPECT_EQ(Word(bytes, element + 20), name.size() + 1);
  // The log header follows the name directly.
  EXPECT_EQ(Word(bytes, element + 24 + 2 * (name.size() + 1)), exchange55::kLogSignature);
  EXPECT_THAT(LoggedText(), HasSubstr("Back up C:\\exchsrvr\\DSADATA\\DIR.EDB.\n"));

  // Open, then close without a read, before the logs are listed.
  std::vector<std::string> calls;
  // Keeps just the four calls of interest, in the order of the trace, so that other calls in
  // between don't disturb the comparison.
  for (const std::string& line : net_.TraceLines(kServer55)) {
    for (const char* call :
         {"HrBackupOpenFileW(", "HrBackupRead(", "HrBackupClose(", "HrBackupGetBackupLogsW("}) {
      if (line.find(call) != std::string::npos) calls.push_back(call);
    }
  }
  // What follows the log listing belongs to the log files, so only the first three calls are
  // compared. A read of the empty file would show up as the second one.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "HrBackupOpenFileW(");
  EXPECT_EQ(calls[1], "HrBackupClose(");
  EXPECT_EQ(calls[2], "HrBackupGetBackupLogsW(");
  EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
}

TEST_F(Exchange55BackupTest, FilePastTwoPiecesIsReadInChunksAndNoLogsEndWithAnEmptyLogHeader) {
  sim::CreateOptions options;
  options.kind = sim::ServerKind::kExchange55;
  options.name = "PIECES55";
  // 131172 bytes, that is two whole pieces and a rest of 100, so both the full and the short read
  // are exercised.
  options.databaseSize = 2 * 65536 + 100;
  options.logs = 0;
  net_.Create(options);

  std::string bytes;
  ASSERT_EQ(Backup(kDs, false, true, &bytes, u"PIECES55"), kSOk);
  std::vector<std::string> reads;
  for (const std::string& line : net_.TraceLinesWith("PIECES55", " HrBackupRead(")) {
    // Cuts out the text from "count=" up to the closing parenthesis, which leaves for example
    // "count=100".
    reads.push_back(line.substr(line.find("count="), line.find(')') - line.find("count=")));
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"count=65536", "count=65536", "count=100"}));
  const std::vector<std::string> opens = net_.TraceLinesWith("PIECES55", " HrBackupOpenFileW(");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_THAT(opens[0], HasSubstr("readSize=65536"));
  // With no log to back up, the stream ends with a log header of count 0.
  ASSERT_EQ(net_.TraceLinesWith("PIECES55", "logs=[]").size(), 1u);
  ASSERT_GE(bytes.size(), 8u);
  // The length 8 is given because the literal contains NUL bytes, at which a plain C string would
  // end.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\xFF\x4C\x4F\x47\0\0\0\0", 8));
  EXPECT_THAT(LoggedText(), HasSubstr("All logs and files backed up.\n"));
  EXPECT_TRUE(net_.TraceLinesWith("PIECES55", "CLIENT-FAULT").empty());
}

// The failure must stop the backup before the logs are listed or truncated, yet the database list
// must still be freed and the conversation ended.
TEST_F(Exchange55BackupTest, SecondFileFailingToOpenEndsTheBackupAfterTheFirstElement) {
  constexpr uint32_t kCode = 0xC7FE0123;
  sim::Fault fault;
  fault.kind = sim::FaultKind::kFail;
  fault.call = "HrBackupOpenFileW";
  // The first open succeeds and the second fails, which lets PRIV.EDB through and stops at
  // PUB.EDB.
  fault.use = 2;
  fault.code = kCode;
  SetFaults({fault});

  std::string bytes;
  EXPECT_EQ(Backup(kMdb, false, false, &bytes), MakeHResult(kCode));
  // Version word, header, name, and PRIV.EDB's whole element: nothing of PUB.EDB.
  const std::u16string first = u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB";
  // The sum is 64 bytes up to the end of the component name, 24 of file header, 58 for the 29
  // units of the file name and 65536 of data: 65682 bytes.
  EXPECT_EQ(bytes.size(), AfterName(22) + 24 + 2 * (first.size() + 1) + (64u << 10));
  EXPECT_EQ(Calls("HrBackupGetBackupLogsW").size(), 0u);
  EXPECT_EQ(Calls("HrBackupTruncateLogs").size(), 0u);
  // One list to free: the databases were listed, the logs never were.
  EXPECT_EQ(Calls("BackupFree").size(), 1u);
  EXPECT_EQ(Calls("HrBackupEnd").size(), 1u);
  EXPECT_THAT(LoggedText(), HasSubstr("HrBackupOpenFile failed: c7fe0123 "
                                      "C:\\exchsrvr\\MDBDATA\\PUB.EDB.\n"));
  EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
}

// The file gives out 100 bytes before the size it reported. As the size is already in the
// element's header, the backup can't just go on with the next file and has to fail.
TEST_F(Exchange55BackupTest, FileEndingBeforeItsSizeFailsTheBackup) {
  sim::Fault fault;
  fault.kind = sim::FaultKind::kSizeMismatch;
  fault.file = "C:\\exchsrvr\\MDBDATA\\PRIV.EDB";
  fault.delta = -100;
  SetFaults({fault});

  std::string bytes;
  EXPECT_EQ(Backup(kMdb, false, false, &bytes), kHrReadFault);
  EXPECT_THAT(LoggedText(), HasSubstr("Read 100 bytes not read from the file\n"));
  // The file is closed although its copy failed, and the single open below shows that PUB.EDB was
  // not tried afterwards.
  EXPECT_EQ(Calls("HrBackupClose").size(), 1u);
  EXPECT_EQ(Calls("HrBackupOpenFileW").size(), 1u);
  EXPECT_EQ(Calls("HrBackupTruncateLogs").size(), 0u);
  EXPECT_EQ(Calls("HrBackupEnd").size(), 1u);
  EXPECT_TRUE(ClientFaults().empty()) << ::testing::PrintToString(ClientFaults());
}

// Runs the real Exchange 5.5 provider and, once its backup has ended, ends it again.
class EndTwiceProviders : public BackupProviderFactory {
 public:
  // Holds the real provider as a member, since that class is final, and passes each call on to it.
  // Only Backup adds something.
  class Provider final : public BackupProvider {
   public:
    Provider(BackupInputStream& stream, EndTwiceProviders& providers)
        : BackupProvider(stream), inner_(stream, stream.os()), providers_(providers) {}
    HRESULT Prepare() override { return inner_.Prepare(); }
    HRESULT Backup() override {
      const HRESULT hr = inner_.Backup();
      // By now the inner Backup has ended its conversation, so this call meets one that is already
      // over. Its result is kept in the factory, where the test can read it.
      providers_.secondEnd = inner_.End(true);
      return hr;
    }
    HRESULT End(bool success) override { return inner_.End(success); }
    uint32_t Version() const override { return inner_.Version(); }

   private:
    Exchange55BackupProvider inner_;
    // The factory must outlive the providers it creates, as Backup writes into it.
    EndTwiceProviders& providers_;
  };

  std::unique_ptr<BackupProvider> Create(unsigned attempt, BackupInputStream& stream) override {
    // Only the first attempt gets a provider, and TryNext refuses another, so the stream's result
    // can come from this provider alone.
    if (attempt != 0) return nullptr;
    return std::make_unique<Provider>(stream, *this);
  }
  bool TryNext(unsigned, HRESULT) const override { return false; }
  // Starts as a failure, so that a second End that never ran can't pass for a successful one.
  HRESULT secondEnd = kEFail;
};

TEST_F(Exchange55BackupTest, EndAfterEndReturnsZeroAndCallsNothing) {
  EndTwiceProviders providers;
  BackupInputStream stream(os_, providers);
  ASSERT_EQ(stream.Open(false, true, u"OLD55", kDs), kSOk);
  std::string bytes;
  EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
  stream.ClientClose();
  EXPECT_EQ(stream.Result(), kSOk);
  EXPECT_EQ(providers.secondEnd, kSOk);
  EXPECT_EQ(Calls("HrBackupEnd").size(), 1u);
}

// The abort comes while the worker is in the middle of a file. The backup must fail without
// truncating the logs, and the conversation must be ended once, by the worker itself.
TEST_F(Exchange55BackupTest, AnAbortFromAnotherThreadStopsTheRunningBackup) {
  // Files much larger than the pipe holds: unread, the worker is held inside its backup.
  sim::CreateOptions big;
  big.kind = sim::ServerKind::kExchange55;
  big.name = "BIG55";
  big.databaseSize = 1u << 20;
  big.logs = 1;
  net_.Create(big);

  BackupInputStream stream(os_, backups_);
  ASSERT_EQ(stream.Open(false, false, u"BIG55", kMdb), kSOk);
  // This thread is not the worker: the abort only marks the conversation in use, and the
  // worker ends it.
  ShutdownExchange(os_);
  // Compared before anything is read from the stream, while the backup is still under way.
  EXPECT_EQ(os_.Output(),
            (std::vector<std::string>{"Shutting down 1\n", "Closing Exchange MDB Database\n"}));
  // Reading empties the pipe and so frees the worker, which then finds its conversation marked as
  // ended. The outcome is checked through Result instead.
  std::string bytes;
  (void)ReadToEnd(stream, &bytes);
  stream.ClientClose();
  EXPECT_TRUE(Failed(stream.Result()));
  // Two databases of 1 MiB each would make a complete stream longer than 2 MiB, so a shorter one
  // shows that the copy was cut off.
  EXPECT_LT(bytes.size(), 2u << 20);
  const std::vector<std::string> ends = net_.TraceLinesWith("BIG55", " HrBackupEnd(");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_THAT(ends[0], Not(HasSubstr("by=\"another thread\"")));
  EXPECT_EQ(net_.TraceLinesWith("BIG55", " HrBackupTruncateLogs(").size(), 0u);
  EXPECT_EQ(net_.TraceLinesWith("BIG55", "CLIENT-FAULT"), std::vector<std::string>());
}

}  // namespace
}  // namespace tarvex::testing
