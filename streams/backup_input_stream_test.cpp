/*
 * Runs BackupInputStream from Open to Result with scripted providers and an Os double that can
 * fail or shorten single operations. Most checks compare four things: the start result, the bytes
 * the client reads, the final result and the order of provider events. The start result and the
 * final result are separate values, since a backup may start well and still fail or be aborted
 * later. ClientClose joins the worker, so values its scripts wrote are checked after the close, or
 * after Open for what Prepare wrote.
 */
#include "streams/backup_input_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/log.h"
#include "streams/active_backups.h"
#include "streams/testing/doubles.h"

namespace tarvex::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Contains;

class BackupStreamTest : public ::testing::Test {
 protected:
  HRESULT Open(const std::u16string& component = u"First Storage Group|SG1", bool logsOnly = false,
               bool keepLogs = false) {
    return stream_.Open(logsOnly, keepLogs, u"SERVER", component);
  }
  // Reads to the end, closes, and gives the final result.
  HRESULT ReadAndClose(std::string* bytes) {
    // Reading to the end is what lets the close commit; a failure of the worker itself still comes
    // out as the result.
    EXPECT_EQ(ReadToEnd(stream_, bytes), kSOk);
    stream_.ClientClose();
    return stream_.Result();
  }

  ScopedTestDirectory directory_;
  TestOs os_;
  ScriptedBackupProviders providers_;
  // Declared last and so destroyed first: its destructor may still have to drive a worker that
  // uses os_ and providers_.
  BackupInputStream stream_{os_, providers_};
};

TEST_F(BackupStreamTest, OpenReturnsTheStartResultOnceThePrepareHasFinished) {
  // HRESULT{1} is a success code other than kSOk. Open hands it on unchanged, yet the finished
  // backup's own result is kSOk.
  for (HRESULT start : {kSOk, HRESULT{1}, kEFail, kHrDllNotFound}) {
    TestOs os;
    ScriptedBackupProviders providers;
    std::atomic<bool> prepared{false};
    providers.exchange2000.prepare = [&](ScriptedBackupProvider&) {
      prepared = true;
      return start;
    };
    BackupInputStream stream(os, providers);
    EXPECT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), start);
    // Holds without any further wait because Open returns only after Prepare has run on the
    // worker.
    EXPECT_TRUE(prepared);
    std::string bytes;
    // A failed start also has to end the stream, or this read would block for ever.
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    stream.ClientClose();
    // A started backup goes on to its own final result.
    EXPECT_EQ(stream.Result(), Failed(start) ? start : kSOk);
  }
}

// A worker whose start event cannot be set has its start result all the same: the open
// learns it at the next slice of its wait instead of waiting for ever.
TEST_F(BackupStreamTest, OpenEndsWithTheStartResultWhenTheStartEventCannotBeSet) {
  for (HRESULT start : {kSOk, kEFail}) {
    TestOs os;
    ScriptedBackupProviders providers;
    providers.exchange2000.prepare = [&](ScriptedBackupProvider&) { return start; };
    providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
      return provider.stream().WriteExact("layout", 6);
    };
    // Set before Open, so that the worker's attempt to signal its start already fails.
    os.FailFromNow(OsOperation::kSetEvent, win32::kInvalidHandle);
    BackupInputStream stream(os, providers);
    EXPECT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), start);
    std::string bytes;
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), start);
    EXPECT_EQ(bytes, Failed(start) ? "" : std::string("\xD0\x07\x00\x00", 4) + "layout");
    // The worker tries the event once and doesn't repeat it, so Open must have found the result in
    // another way.
    EXPECT_EQ(os.Calls(OsOperation::kSetEvent), 1u);
  }
}

TEST_F(BackupStreamTest, StreamBeginsWithTheEnginesVersionWord) {
  struct Case {
    bool exchange55;
    std::string word;
  };
  // Read as little-endian numbers the two words are 2000 and 55. The explicit length keeps the
  // NULs in the strings.
  for (const Case& c : {Case{false, std::string("\xD0\x07\x00\x00", 4)},
                        Case{true, std::string("\x37\x00\x00\x00", 4)}}) {
    TestOs os;
    ScriptedBackupProviders providers;
    BackupScript& script = c.exchange55 ? providers.exchange55 : providers.exchange2000;
    script.prepare = nullptr;  // the Exchange 5.5 engine serves this one when asked
    // Both engines write the same layout, so only the word in front can make the streams differ.
    script.backup = [](ScriptedBackupProvider& provider) {
      return provider.stream().WriteExact("layout", 6);
    };
    BackupInputStream stream(os, providers);
    ASSERT_EQ(stream.Open(false, false, u"SERVER", u"Exchange MDB Database"), kSOk);
    std::string bytes;
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    EXPECT_EQ(bytes, c.word + "layout");
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), kSOk);
  }
}

TEST_F(BackupStreamTest, EndOfStreamRepeatsAfterTheRemainingBytes) {
  providers_.exchange2000.backup = [](ScriptedBackupProvider& provider) {
    return provider.stream().WriteExact("abc", 3);
  };
  ASSERT_EQ(Open(), kSOk);
  std::string bytes;
  // Smaller than the 4-byte version word, so even that takes more than one read. The loop counts
  // bytes, not reads, because a read may also return fewer than three.
  char buffer[3];
  uint32_t read = 0;
  // Small reads take what is left piece by piece, then the end comes again and again.
  while (bytes.size() < 7) {
    ASSERT_EQ(stream_.ClientTransfer(buffer, sizeof buffer, &read), kSOk);
    ASSERT_NE(read, 0u);
    bytes.append(buffer, read);
  }
  EXPECT_EQ(bytes, std::string("\xD0\x07\x00\x00", 4) + "abc");
  for (int i = 0; i < 5; ++i) {
    // Preset to a wrong value, so the 0 must come from ClientTransfer.
    read = 99;
    EXPECT_EQ(stream_.ClientTransfer(buffer, sizeof buffer, &read), kSOk);
    EXPECT_EQ(read, 0u);
  }
  stream_.ClientClose();
  EXPECT_EQ(stream_.Result(), kSOk);
}

// The worker commits only for a client that saw the end (-1) and then closed; every byte
// read without the end is still an early close.
TEST_F(BackupStreamTest, OnlyAReadThatSawTheEndThenACloseCommits) {
  struct Case {
    bool readTheEnd;
    HRESULT result;
    const char* end;
  };
  for (const Case& c :
       {Case{true, kSOk, "end 2000 true"}, Case{false, kConversationEnded, "end 2000 false"}}) {
    ScriptedBackupProviders providers;
    providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
      return provider.stream().WriteExact("abc", 3);
    };
    BackupInputStream stream(os_, providers);
    ASSERT_EQ(stream.Open(false, false, u"SERVER", u"First Storage Group|SG1"), kSOk);
    // Exactly the 4 bytes of the word and the 3 of "abc". The loop can take everything without
    // making the further read that reports the end.
    char buffer[7];
    uint32_t got = 0;
    for (uint32_t read = 0; got < sizeof buffer; got += read) {
      ASSERT_EQ(stream.ClientTransfer(buffer + got, sizeof buffer - got, &read), kSOk);
      ASSERT_NE(read, 0u);
    }
    // This extra read is the only difference between the cases: it sets readToEnd_, and the close
    // then commits instead of aborting.
    if (c.readTheEnd) {
      uint32_t read = 99;
      ASSERT_EQ(stream.ClientTransfer(buffer, sizeof buffer, &read), kSOk);
      EXPECT_EQ(read, 0u);
    }
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), c.result) << c.end;
    EXPECT_THAT(providers.events.Events(), Contains(c.end));
  }
}

// A close from another thread interrupts the stream: the client's read blocked on the empty
// pipe ends at once (its own worker still waits for nothing here).
TEST_F(BackupStreamTest, InterruptEndsAReadBlockedOnThePipeAndAbortsTheBackup) {
  // The script returns kSOk even after the abort. The stream must still end as kConversationEnded,
  // because AwaitCommit finds the abort decided.
  providers_.exchange2000.backup = [](ScriptedBackupProvider& provider) {
    provider.WaitUntilAborted();
    return kSOk;
  };
  ASSERT_EQ(Open(), kSOk);
  char word[4];
  uint32_t read = 0;
  // Takes the version word out of the pipe, so that the next read finds it empty and blocks.
  ASSERT_EQ(stream_.ClientTransfer(word, sizeof word, &read), kSOk);
  HRESULT blocked = kSOk;
  std::thread reader([&] { blocked = stream_.ClientTransfer(word, sizeof word, &read); });
  // Nothing signals that the reader is inside its read, so the test gives it time to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stream_.Interrupt();
  reader.join();
  // An interrupted read is a failure and not an end of stream, so it can't lead to a commit.
  EXPECT_EQ(blocked, HResultFromWin32(win32::kOperationAborted));
  stream_.ClientClose();
  EXPECT_EQ(stream_.Result(), kConversationEnded);
  EXPECT_THAT(providers_.events.Events(), Contains("end 2000 false"));
}

TEST_F(BackupStreamTest, ZeroByteWriteAddsNothingAndDoesNotEndTheStream) {
  // Both start with values a correct call doesn't leave, so an untouched variable fails the
  // checks.
  HRESULT zeroResult = kEFail;
  uint32_t zeroTransferred = 99;
  providers_.exchange2000.backup = [&](ScriptedBackupProvider& provider) {
    char none = 0;
    zeroResult = provider.stream().WorkerTransfer(&none, 0, &zeroTransferred);
    HRESULT hr = provider.stream().WriteExact(&none, 0);
    if (Failed(hr)) return hr;
    return provider.stream().WriteExact("x", 1);
  };
  ASSERT_EQ(Open(), kSOk);
  std::string bytes;
  EXPECT_EQ(ReadAndClose(&bytes), kSOk);
  EXPECT_EQ(bytes, std::string("\xD0\x07\x00\x00", 4) + "x");
  // The worker has been joined by ReadAndClose, so its writes to these variables can be read here.
  EXPECT_EQ(zeroResult, kSOk);
  EXPECT_EQ(zeroTransferred, 0u);
  // The version word and "x": the empty requests never reached the pipe.
  EXPECT_EQ(os_.Calls(OsOperation::kPipeWrite), 2u);
}

TEST_F(BackupStreamTest, CloseWhileTheWorkerIsBlockedWritingReportsTheFailedWrite) {
  std::atomic<bool> started{false};
  providers_.exchange2000.backup = [&](ScriptedBackupProvider& provider) {
    // The loop below ends only on a failed write. The client takes at most 16 bytes, so the pipe
    // fills up and the worker blocks.
    std::vector<char> piece(65536, 'z');
    for (;;) {
      started = true;
      HRESULT hr = provider.stream().WriteExact(piece.data(), static_cast<uint32_t>(piece.size()));
      if (Failed(hr)) return hr;
    }
  };
  ASSERT_EQ(Open(), kSOk);
  char buffer[16];
  uint32_t read = 0;
  ASSERT_EQ(stream_.ClientTransfer(buffer, sizeof buffer, &read), kSOk);
  ASSERT_NE(read, 0u);
  stream_.ClientClose();

  const HRESULT closedReader = stream_.Result();
  // ClientClose decides for abort but doesn't set the abort flag, so the error of the write itself
  // comes through instead of kConversationEnded. More than one code can stand for a reader that
  // has gone, hence the helper.
  EXPECT_TRUE(IsClosedReaderFailure(closedReader)) << std::hex << closedReader;
  EXPECT_THAT(providers_.events.Events(), Contains("end 2000 false"));
  EXPECT_THAT(providers_.events.Events(), Contains("destroy 2000"));
  const auto lines = LogLines();
  EXPECT_EQ(lines, CloseLogLines(os_, closedReader));
}

TEST_F(BackupStreamTest, DestroyingAnUnclosedStreamDrivesItsWorkerToTheEnd) {
  TestOs os;
  ScriptedBackupProviders providers;
  providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
    std::vector<char> piece(65536, 'z');
    for (;;) {
      HRESULT hr = provider.stream().WriteExact(piece.data(), static_cast<uint32_t>(piece.size()));
      if (Failed(hr)) return hr;
    }
  };
  {
    // Left without a ClientClose: the destructor has to close the read end, which fails the
    // worker's endless writes, and then join.
    BackupInputStream stream(os, providers);
    ASSERT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), kSOk);
  }
  EXPECT_THAT(providers.events.Events(), Contains("end 2000 false"));
  // The provider's destruction is the last event, and it has happened by the time the stream's
  // destructor returns.
  EXPECT_EQ(providers.events.Events().back(), "destroy 2000");
}

TEST_F(BackupStreamTest, FailedStartWritesNothing) {
  providers_.exchange2000.prepare = [](ScriptedBackupProvider&) { return kEFail; };
  EXPECT_EQ(Open(), kEFail);
  std::string bytes;
  EXPECT_EQ(ReadAndClose(&bytes), kEFail);
  // Not even the version word is written when Prepare fails.
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_EQ(providers_.events.CountOf("backup 2000"), 0u);
  const auto lines = LogLines();
  EXPECT_EQ(lines, CloseLogLines(os_, kEFail));
}

// The full event lists also fix the order of the change-over: the Exchange 5.5 provider is ended,
// destroyed and no longer active before the Exchange 2000 one is made. Any other failure of the
// first engine is final, so those rows hold no "make 2000".
TEST_F(BackupStreamTest, Exchange55IsTriedFirstAndOnlyItsNotServedAnswerLeadsToExchange2000) {
  struct Case {
    HRESULT exchange55;
    HRESULT start;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {kNotServedByExchange55,
       kSOk,
       {"make 55 with 0 active", "create 55", "prepare 55", "end 55 false", "destroy 55",
        "make 2000 with 0 active", "create 2000", "prepare 2000", "backup 2000", "end 2000 true",
        "destroy 2000"}},
      {kSOk,
       kSOk,
       {"make 55 with 0 active", "create 55", "prepare 55", "backup 55", "end 55 true",
        "destroy 55"}},
      {kHrDllNotFound,
       kHrDllNotFound,
       {"make 55 with 0 active", "create 55", "prepare 55", "end 55 false", "destroy 55"}},
      {kEFail,
       kEFail,
       {"make 55 with 0 active", "create 55", "prepare 55", "end 55 false", "destroy 55"}},
  };
  for (const Case& c : cases) {
    TestOs os;
    ScriptedBackupProviders providers;
    providers.exchange55.prepare = [&](ScriptedBackupProvider&) { return c.exchange55; };
    BackupInputStream stream(os, providers);
    EXPECT_EQ(stream.Open(false, false, u"SERVER", u"Exchange DS Database"), c.start);
    std::string bytes;
    // The read to the end is needed for the rows that expect an "end" event with true; a bare
    // close would abort them.
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), c.start);
    EXPECT_EQ(providers.events.Events(), c.events);
  }
}

TEST_F(BackupStreamTest, ProviderThatCannotBeMadeForLackOfMemoryIsTheStartResult) {
  providers_.outOfMemory = true;
  EXPECT_EQ(Open(), kEOutOfMemory);
  stream_.ClientClose();
  EXPECT_EQ(stream_.Result(), kEOutOfMemory);
  // One event only: lack of memory isn't the not-served answer, so the second engine isn't tried.
  EXPECT_EQ(providers_.events.Events(), std::vector<std::string>{"make 55 with 0 active"});
}

TEST_F(BackupStreamTest, PrivilegeFailureIsLoggedAndIsTheStartResult) {
  os_.FailFromNow(OsOperation::kLookupPrivilegeValue, win32::kNoSuchPrivilege);
  os_.FailFromNow(OsOperation::kOpenProcessToken, win32::kAccessDenied);
  // The code isn't compared with a constant, as either failing operation could supply it. What
  // counts is that the open, the log line and the final result agree.
  const HRESULT start = Open();
  EXPECT_TRUE(Failed(start));
  stream_.ClientClose();
  EXPECT_EQ(stream_.Result(), start);
  // The privileges come before the first provider, so their failure leaves the event list empty.
  EXPECT_THAT(providers_.events.Events(), IsEmpty());
  const auto lines = LogLines();
  EXPECT_EQ(lines, Then({FormatText("SetBackupPrivileges failed %08x", {start})},
                        CloseLogLines(os_, start)));
}

TEST_F(BackupStreamTest, PipeThreadAndEventFailuresAreTheStartResultAndNoWorkerRuns) {
  struct Case {
    OsOperation operation;
    Win32Error error;
  };
  // The last row differs from the others: the thread already exists but can't be resumed, so the
  // close must not wait for it to run.
  for (const Case& c : {Case{OsOperation::kCreatePipe, win32::kTooManyOpenFiles},
                        Case{OsOperation::kCreateThread, win32::kNotEnoughMemory},
                        Case{OsOperation::kCreateEvent, win32::kOutOfMemory},
                        Case{OsOperation::kResumeThread, win32::kAccessDenied}}) {
    TestOs os;
    ScriptedBackupProviders providers;
    os.FailOnce(c.operation, c.error);
    {
      BackupInputStream stream(os, providers);
      EXPECT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), HResultFromWin32(c.error));
      stream.ClientClose();
    }
    // Setting the privileges is work of the worker, done before it makes a provider. No such call
    // therefore shows that the worker's code never ran.
    EXPECT_EQ(
        os.Calls(OsOperation::kOpenProcessToken) + os.Calls(OsOperation::kLookupPrivilegeValue),
        0u);
    EXPECT_THAT(providers.events.Events(), IsEmpty());
  }
}

TEST_F(BackupStreamTest, FailedVersionWordWriteSkipsTheBackup) {
  // The version word is the first pipe write, so the single failure falls on it.
  os_.FailOnce(OsOperation::kPipeWrite, win32::kDiskFull);
  // The start result is settled by Prepare, before the word is written, so Open still succeeds.
  ASSERT_EQ(Open(), kSOk);
  std::string bytes;
  // The client read to the end and its close asks for a commit, but the worker has already failed
  // with its own error and that is kept.
  EXPECT_EQ(ReadAndClose(&bytes), HResultFromWin32(win32::kDiskFull));
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_EQ(providers_.events.CountOf("backup 2000"), 0u);
  EXPECT_EQ(providers_.events.CountOf("end 2000 false"), 1u);
}

TEST_F(BackupStreamTest, ShortWritesGiveTheirOwnCodes) {
  // The version word cut short: 0x80070027, and no backup.
  {
    TestOs os;
    ScriptedBackupProviders providers;
    // Of the word's 4 bytes only 3 are written. A cut word gives kHrHandleDiskFull, unlike a cut
    // provider write in the next block.
    os.ShortenWritesBy(1);
    BackupInputStream stream(os, providers);
    ASSERT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), kSOk);
    std::string bytes;
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), kHrHandleDiskFull);
    EXPECT_EQ(providers.events.CountOf("backup 2000"), 0u);
  }
  // A provider's write cut short: 0x8007001D (the 4 bytes of the word go through whole).
  {
    TestOs os;
    ScriptedBackupProviders providers;
    // The provider's 10 bytes lose 4, so "012345" arrives and WriteExact sees 6 written where 10
    // were asked for.
    os.ShortenWritesBy(4);
    providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
      return provider.stream().WriteExact("0123456789", 10);
    };
    BackupInputStream stream(os, providers);
    ASSERT_EQ(stream.Open(false, false, u"SERVER", u"SG|one"), kSOk);
    std::string bytes;
    EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), kHrWriteFault);
    EXPECT_EQ(bytes, std::string("\xD0\x07\x00\x00", 4) + "012345");
    EXPECT_EQ(providers.events.CountOf("end 2000 false"), 1u);
  }
}

TEST(BackupStreamCutTest, ComponentNameIsCutAtItsFirstBar) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  BackupInputStream stream(os, providers);
  // A text no cut could produce, so the checks show whether CutComponentName wrote to it.
  std::u16string instance = u"unchanged";
  HRESULT hr = kSOk;
  std::u16string afterCut;
  providers.exchange2000.prepare = [&](ScriptedBackupProvider& provider) {
    hr = provider.stream().CutComponentName(&instance);
    afterCut = provider.stream().ComponentName();
    return kSOk;
  };
  // The first bar is at index 7: the name keeps its 7 characters "Service", and the instance
  // starts at index 8 and keeps the second bar, giving "Group|Two".
  ASSERT_EQ(stream.Open(false, false, u"SERVER", u"Service|Group|Two"), kSOk);
  stream.ClientClose();
  EXPECT_EQ(hr, kSOk);
  EXPECT_EQ(instance, u"Group|Two");
  EXPECT_EQ(afterCut, u"Service");
  // The cut lasts beyond the worker's end; the full name isn't restored.
  EXPECT_EQ(std::u16string(stream.ComponentName()), u"Service");
}

TEST(BackupStreamCutTest, ComponentNameWithoutBarIsLeftAlone) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  BackupInputStream stream(os, providers);
  std::u16string instance = u"unchanged";
  ASSERT_EQ(stream.Open(false, false, u"SERVER", u"NoBar"), kSOk);
  stream.ClientClose();
  // Called from the test thread, which is possible because the close has joined the worker and
  // nothing else uses the name.
  EXPECT_EQ(stream.CutComponentName(&instance), kEFail);
  EXPECT_EQ(instance, u"unchanged");
  EXPECT_EQ(std::u16string(stream.ComponentName()), u"NoBar");
}

TEST(BackupStreamOpenTest, OpenKeepsFlagsAndExactCopiesOfTheStrings) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  bool logsOnly = false, keepLogs = false;
  std::u16string server, component;
  uint32_t chunk = 0;
  // The values are captured on the worker's side, where a provider would read them, and checked
  // after the close.
  providers.exchange2000.prepare = [&](ScriptedBackupProvider& provider) {
    logsOnly = provider.stream().LogsOnly();
    keepLogs = provider.stream().KeepLogs();
    server = provider.stream().ServerName();
    component = provider.stream().ComponentName();
    chunk = provider.stream().ChunkSize();
    return kSOk;
  };
  BackupInputStream stream(os, providers);
  std::u16string serverArgument = u"EXCH01";
  ASSERT_EQ(stream.Open(true, true, serverArgument, u"SG|one"), kSOk);
  serverArgument[0] = u'X';  // the stream holds its own copy
  stream.ClientClose();
  EXPECT_TRUE(logsOnly);
  EXPECT_TRUE(keepLogs);
  EXPECT_EQ(server, u"EXCH01");
  EXPECT_EQ(component, u"SG|one");
  EXPECT_EQ(chunk, 65536u);
}

}  // namespace
}  // namespace tarvex::testing
