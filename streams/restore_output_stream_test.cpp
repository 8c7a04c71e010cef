#include "streams/restore_output_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "streams/testing/doubles.h"

namespace tarvex::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kWord2000("\xD0\x07\x00\x00", 4);
const std::string kWord55("\x37\x00\x00\x00", 4);

// What a scripted restore read: everything after the version word, and what the read
// after the last byte answered.
struct Consumed {
  std::string bytes;
  HRESULT afterEnd = kSOk;
  uint32_t afterEndRead = 99;
};

// A restore that reads everything after the version word.
std::function<HRESULT(ScriptedRestoreProvider&)> ConsumeAll(Consumed* consumed) {
  return [consumed](ScriptedRestoreProvider& provider) {
    char buffer[5];
    for (;;) {
      uint32_t read = 0;
      HRESULT hr = provider.stream().Read(buffer, sizeof buffer, &read);
      if (Failed(hr)) {
        consumed->afterEnd = hr;
        consumed->afterEndRead = read;
        return kSOk;
      }
      consumed->bytes.append(buffer, read);
    }
  };
}

class RestoreStreamTest : public ::testing::Test {
 protected:
  HRESULT Close() {
    stream_.ClientClose();
    return stream_.Result();
  }

  ScopedTestDirectory directory_;
  TestOs os_;
  ScriptedRestoreProviders providers_;
  RestoreOutputStream stream_{os_, providers_};
};

TEST_F(RestoreStreamTest, VersionWordChoosesTheEngineWhichReadsTheRest) {
  struct Case {
    std::string word;
    uint32_t version;
  };
  for (const Case& c : {Case{kWord2000, 2000}, Case{kWord55, 55}}) {
    TestOs os;
    ScriptedRestoreProviders providers;
    Consumed consumed;
    providers.restore = ConsumeAll(&consumed);
    RestoreOutputStream stream(os, providers);
    ASSERT_EQ(stream.Open(u"SERVER"), kSOk);
    ASSERT_EQ(WriteAll(stream, c.word + "layout bytes"), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), kSOk);
    EXPECT_EQ(providers.Words(), std::vector<uint32_t>{c.version});
    EXPECT_EQ(consumed.bytes, "layout bytes");
    // Nothing follows the last element: a further read finds no byte.
    EXPECT_EQ(consumed.afterEnd, kHrReadFault);
    EXPECT_EQ(consumed.afterEndRead, 0u);
  }
}

// A close from another thread interrupts the stream: the client's write blocked on a full
// pipe ends at once, and the worker's next read fails, so no restore completes on part of
// the data.
TEST_F(RestoreStreamTest, InterruptEndsAWriteBlockedOnAFullPipeAndFailsTheRestore) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  providers_.restore = [released](ScriptedRestoreProvider& provider) -> HRESULT {
    released.wait();
    char buffer[4096];
    for (;;) {
      uint32_t read = 0;
      HRESULT hr = provider.stream().Read(buffer, sizeof buffer, &read);
      if (Failed(hr)) return hr;
    }
  };
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  std::string bytes = kWord2000 + std::string(1 << 20, 'x');
  HRESULT blocked = kSOk;
  uint32_t written = 0;
  std::thread writer([&] {
    blocked = stream_.ClientTransfer(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stream_.Interrupt();
  writer.join();
  EXPECT_EQ(blocked, HResultFromWin32(win32::kOperationAborted));
  EXPECT_LT(written, bytes.size());
  release.set_value();
  EXPECT_EQ(Close(), HResultFromWin32(win32::kOperationAborted));
}

TEST_F(RestoreStreamTest, VersionWordIsGatheredFromOneByteWrites) {
  Consumed consumed;
  providers_.restore = ConsumeAll(&consumed);
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  for (char byte : kWord2000 + "xy") ASSERT_EQ(WriteAll(stream_, std::string(1, byte)), kSOk);
  EXPECT_EQ(Close(), kSOk);
  EXPECT_EQ(providers_.Words(), std::vector<uint32_t>{2000});
  EXPECT_EQ(consumed.bytes, "xy");
}

TEST_F(RestoreStreamTest, ZeroByteWriteAddsNothingAndDoesNotEndTheData) {
  Consumed consumed;
  providers_.restore = ConsumeAll(&consumed);
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  ASSERT_EQ(WriteAll(stream_, kWord55.substr(0, 2)), kSOk);
  char none = 0;
  uint32_t written = 99;
  EXPECT_EQ(stream_.ClientTransfer(&none, 0, &written), kSOk);
  EXPECT_EQ(written, 0u);
  ASSERT_EQ(WriteAll(stream_, kWord55.substr(2) + "rest"), kSOk);
  EXPECT_EQ(Close(), kSOk);
  EXPECT_EQ(providers_.Words(), std::vector<uint32_t>{55});
  EXPECT_EQ(consumed.bytes, "rest");
}

TEST_F(RestoreStreamTest, ShortOrMissingVersionWordIsAReadFault) {
  for (const std::string& written : {std::string(), std::string("\xD0"), kWord2000.substr(0, 3)}) {
    TestOs os;
    ScriptedRestoreProviders providers;
    RestoreOutputStream stream(os, providers);
    ASSERT_EQ(stream.Open(u"SERVER"), kSOk);
    ASSERT_EQ(WriteAll(stream, written), kSOk);
    stream.ClientClose();
    EXPECT_EQ(stream.Result(), kHrReadFault) << written.size() << " bytes";
    EXPECT_THAT(providers.Words(), IsEmpty());
  }
}

TEST_F(RestoreStreamTest, UnknownVersionWordIsRefusedAndNothingMoreIsRead) {
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  ASSERT_EQ(WriteAll(stream_, "\x78\x56\x34\x12"), kSOk);
  // The worker ends and closes its end: writing on fails sooner or later.
  std::string piece(65536, 'q');
  HRESULT hr = kSOk;
  while (Succeeded(hr)) hr = WriteAll(stream_, piece);
  EXPECT_TRUE(IsClosedReaderFailure(hr)) << std::hex << hr;

  EXPECT_EQ(Close(), kHrInvalidData);
  EXPECT_EQ(providers_.Words(), std::vector<uint32_t>{0x12345678});
  EXPECT_EQ(os_.Calls(OsOperation::kPipeRead), 1u);
  const auto lines = LogLines();
  EXPECT_EQ(lines, Then({"Unknown backup stream version 305419896 (12345678)"},
                        CloseLogLines(os_, kHrInvalidData)));
}

TEST_F(RestoreStreamTest, ReadExactCutShortByTheEndKeepsTheBytesThatCame) {
  HRESULT exact = kSOk;
  char buffer[10] = {};
  HRESULT after = kSOk;
  uint32_t afterRead = 99;
  providers_.restore = [&](ScriptedRestoreProvider& provider) {
    exact = provider.stream().ReadExact(buffer, sizeof buffer);
    after = provider.stream().Read(buffer + 6, 4, &afterRead);
    return exact;
  };
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  ASSERT_EQ(WriteAll(stream_, kWord2000 + "123456"), kSOk);
  EXPECT_EQ(Close(), kHrReadFault);
  EXPECT_EQ(exact, kHrReadFault);
  EXPECT_EQ(std::string(buffer, 6), "123456");
  EXPECT_EQ(after, kHrReadFault);
  EXPECT_EQ(afterRead, 0u);
}

TEST_F(RestoreStreamTest, ReadOfZeroBytesIsAReadFault) {
  HRESULT zero = kSOk;
  uint32_t read = 99;
  providers_.restore = [&](ScriptedRestoreProvider& provider) {
    char byte = 0;
    zero = provider.stream().WorkerTransfer(&byte, 0, &read);
    return kSOk;
  };
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  ASSERT_EQ(WriteAll(stream_, kWord2000 + "more"), kSOk);
  EXPECT_EQ(Close(), kSOk);
  EXPECT_EQ(zero, kHrReadFault);
  EXPECT_EQ(read, 0u);
}

TEST_F(RestoreStreamTest, ReadWideStringTerminatesAndReportsShortAndHugeCounts) {
  struct Case {
    std::string data;  // after the version word
    uint32_t count;
    HRESULT result;
    std::u16string text;  // the buffer's units up to and including the two added NULs
  };
  const std::vector<Case> cases = {
      {std::string("a\0b\0", 4), 2, kSOk, std::u16string(u"ab\0\0", 4)},
      {std::string("a\0\0\0x\0", 6), 3, kSOk, std::u16string(u"a\0x\0\0", 5)},
      {std::string("a\0", 2), 3, kHrReadFault, std::u16string()},
      {std::string(), 0x80000000u, kEOutOfMemory, std::u16string()},
  };
  for (const Case& c : cases) {
    TestOs os;
    ScriptedRestoreProviders providers;
    HRESULT result = kSOk;
    std::u16string text;
    bool handedOut = false;
    providers.restore = [&](ScriptedRestoreProvider& provider) {
      WideBuffer string;
      result = provider.ReadWideString(&string, c.count);
      handedOut = string != nullptr;
      if (handedOut && Succeeded(result)) text.assign(string.get(), c.count + 2);
      RestoreProvider::FreeWideString(&string);
      RestoreProvider::FreeWideString(&string);  // none is allowed
      return result;
    };
    RestoreOutputStream stream(os, providers);
    ASSERT_EQ(stream.Open(u"SERVER"), kSOk);
    ASSERT_EQ(WriteAll(stream, kWord2000 + c.data), kSOk);
    stream.ClientClose();
    EXPECT_EQ(result, c.result) << c.count;
    EXPECT_EQ(stream.Result(), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(handedOut, c.result != kEOutOfMemory);
  }
}

TEST_F(RestoreStreamTest, PrivilegeFailureIsTheStartResultAndOnlyCloseLogsIt) {
  os_.FailFromNow(OsOperation::kLookupPrivilegeValue, win32::kNoSuchPrivilege);
  os_.FailFromNow(OsOperation::kOpenProcessToken, win32::kAccessDenied);
  const HRESULT start = stream_.Open(u"SERVER");
  EXPECT_TRUE(Failed(start));
  EXPECT_EQ(Close(), start);
  EXPECT_THAT(providers_.Words(), IsEmpty());
  const auto lines = LogLines();
  EXPECT_EQ(lines, CloseLogLines(os_, start));
}

TEST_F(RestoreStreamTest, PipeReadFailureIsTheResult) {
  os_.FailOnce(OsOperation::kPipeRead, win32::kAccessDenied);
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  (void)WriteAll(stream_, kWord2000);  // may find the worker gone already
  EXPECT_EQ(Close(), HResultFromWin32(win32::kAccessDenied));
  EXPECT_THAT(providers_.Words(), IsEmpty());
}

TEST_F(RestoreStreamTest, PipeCreationFailureIsTheStartResult) {
  os_.FailOnce(OsOperation::kCreatePipe, win32::kTooManyOpenFiles);
  EXPECT_EQ(stream_.Open(u"SERVER"), HResultFromWin32(win32::kTooManyOpenFiles));
  EXPECT_EQ(Close(), kSOk);  // no worker ran, so there is no final result
  EXPECT_EQ(os_.Calls(OsOperation::kCreateThread), 0u);
}

TEST_F(RestoreStreamTest, ProviderThatCannotBeMadeForLackOfMemoryFails) {
  providers_.throwOutOfMemory = true;
  ASSERT_EQ(stream_.Open(u"SERVER"), kSOk);
  ASSERT_EQ(WriteAll(stream_, kWord55), kSOk);
  EXPECT_EQ(Close(), kEOutOfMemory);
}

TEST_F(RestoreStreamTest, OpenKeepsAnExactCopyOfTheServerName) {
  std::u16string server;
  uint32_t chunk = 0;
  providers_.restore = [&](ScriptedRestoreProvider& provider) {
    server = provider.stream().ServerName();
    chunk = provider.stream().ChunkSize();
    return kSOk;
  };
  std::u16string argument = u"EXCH55";
  ASSERT_EQ(stream_.Open(argument), kSOk);
  argument[0] = u'X';
  ASSERT_EQ(WriteAll(stream_, kWord55), kSOk);
  EXPECT_EQ(Close(), kSOk);
  EXPECT_EQ(server, u"EXCH55");
  EXPECT_EQ(chunk, 65536u);
}

}  // namespace
}  // namespace tarvex::testing
