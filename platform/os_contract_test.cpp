// What every backend of the OS interface promises, whatever system is under it. These tests
// use only portable C++ besides the interface, so that each backend runs them as they are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/scoped_test_directory.h"
#if defined(_WIN32)
#include "platform/win32/testing/wine.h"
#endif

namespace tarvex {
namespace {

namespace fs = std::filesystem;

Os& os() { return Os::Default(); }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Pipes

struct Pipe {
  std::unique_ptr<PipeEnd> reader;
  std::unique_ptr<PipeEnd> writer;
};

Pipe MakePipe(uint32_t hint = 4096) {
  Pipe pipe;
  EXPECT_EQ(os().CreatePipe(hint, &pipe.reader, &pipe.writer), win32::kSuccess);
  EXPECT_TRUE(pipe.reader && pipe.writer);
  return pipe;
}

TEST(OsPipeTest, BytesWrittenComeOutInOrder) {
  Pipe pipe = MakePipe();
  uint32_t written = 0;
  ASSERT_EQ(pipe.writer->Write("abcdef", 6, &written), win32::kSuccess);
  EXPECT_EQ(written, 6u);
  char buffer[4] = {};
  uint32_t read = 0;
  ASSERT_EQ(pipe.reader->Read(buffer, 4, &read), win32::kSuccess);
  ASSERT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  ASSERT_EQ(pipe.reader->Read(buffer, 4, &read), win32::kSuccess);
  EXPECT_EQ(std::string(buffer, read), "ef");
}

TEST(OsPipeTest, ZeroByteReadSucceedsWithNothing) {
  Pipe pipe = MakePipe();
  char buffer[1];
  uint32_t read = 99;
  EXPECT_EQ(pipe.reader->Read(buffer, 0, &read), win32::kSuccess);
  EXPECT_EQ(read, 0u);
}

TEST(OsPipeTest, ReadOfEmptyPipeWithoutWriterIsBrokenPipe) {
  Pipe pipe = MakePipe();
  pipe.writer.reset();
  char buffer[8];
  uint32_t read = 99;
  EXPECT_EQ(pipe.reader->Read(buffer, sizeof buffer, &read), win32::kBrokenPipe);
  EXPECT_EQ(read, 0u);
}

TEST(OsPipeTest, BytesLeftInPipeAreReadBeforeBrokenPipe) {
  Pipe pipe = MakePipe();
  uint32_t written = 0;
  ASSERT_EQ(pipe.writer->Write("tail", 4, &written), win32::kSuccess);
  pipe.writer.reset();
  char buffer[16];
  uint32_t read = 0;
  ASSERT_EQ(pipe.reader->Read(buffer, sizeof buffer, &read), win32::kSuccess);
  EXPECT_EQ(std::string(buffer, read), "tail");
  EXPECT_EQ(pipe.reader->Read(buffer, sizeof buffer, &read), win32::kBrokenPipe);
}

TEST(OsPipeTest, WriteWithoutReaderIsNoDataAndTheProcessLivesOn) {
  Pipe pipe = MakePipe();
  pipe.reader.reset();
  uint32_t written = 99;
  EXPECT_EQ(pipe.writer->Write("lost", 4, &written), win32::kNoData);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(pipe.writer->Write("again", 5, &written), win32::kNoData);
}

// The write is most likely already waiting on the full pipe when the reader goes (Windows
// itself then says ERROR_BROKEN_PIPE); it fails as a write that comes after does.
TEST(OsPipeTest, WriteWaitingWhenTheReaderClosesIsNoDataAsALaterOneIs) {
  Pipe pipe = MakePipe(4096);
  struct Writer {
    PipeEnd* end = nullptr;
    std::vector<unsigned char> data = std::vector<unsigned char>(4 * 1024 * 1024, 0x5A);
    uint32_t written = 0;
    Win32Error result = win32::kSuccess;
  } writer;
  writer.end = pipe.writer.get();
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(os().CreateSuspendedThread(
                [](void* raw) {
                  auto* w = static_cast<Writer*>(raw);
                  w->result = w->end->Write(w->data.data(), static_cast<uint32_t>(w->data.size()),
                                            &w->written);
                },
                &writer, &thread),
            win32::kSuccess);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pipe.reader.reset();
  ASSERT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(writer.result, win32::kNoData);
  EXPECT_LT(writer.written, writer.data.size());
  uint32_t written = 0;
  EXPECT_EQ(pipe.writer->Write("x", 1, &written), win32::kNoData);
}

// A write larger than any pipe buffer returns only once every byte is in.
TEST(OsPipeTest, LargeWriteDeliversEveryByteToAConcurrentReader) {
  Pipe pipe = MakePipe(4096);
  std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);

  struct Reader {
    PipeEnd* end;
    std::vector<unsigned char> got;
    Win32Error last = win32::kSuccess;
  } reader{pipe.reader.get(), {}};
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(os().CreateSuspendedThread(
                [](void* raw) {
                  auto* r = static_cast<Reader*>(raw);
                  unsigned char buffer[65536];
                  for (;;) {
                    uint32_t read = 0;
                    r->last = r->end->Read(buffer, sizeof buffer, &read);
                    if (r->last != win32::kSuccess) return;
                    r->got.insert(r->got.end(), buffer, buffer + read);
                  }
                },
                &reader, &thread),
            win32::kSuccess);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  uint32_t written = 0;
  EXPECT_EQ(pipe.writer->Write(data.data(), static_cast<uint32_t>(data.size()), &written),
            win32::kSuccess);
  EXPECT_EQ(written, data.size());
  pipe.writer.reset();
  ASSERT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(reader.last, win32::kBrokenPipe);
  EXPECT_TRUE(reader.got == data);
}

TEST(OsPipeTest, AnySizeHintGivesAWorkingPipe) {
  for (uint32_t hint : {0u, 1u, 131072u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(hint);
    Pipe pipe = MakePipe(hint);
    ASSERT_TRUE(pipe.writer);
    uint32_t written = 0;
    EXPECT_EQ(pipe.writer->Write("x", 1, &written), win32::kSuccess);
    char c = 0;
    uint32_t read = 0;
    EXPECT_EQ(pipe.reader->Read(&c, 1, &read), win32::kSuccess);
    EXPECT_EQ(c, 'x');
  }
}

// ---- Threads

struct Counter {
  std::atomic<int> runs{0};
  void* seen = nullptr;
};

void CountRun(void* raw) {
  auto* counter = static_cast<Counter*>(raw);
  counter->seen = raw;
  counter->runs.fetch_add(1);
}

TEST(OsThreadTest, RunsItsEntryOnceResumedAndJoins) {
  Counter counter;
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(os().CreateSuspendedThread(CountRun, &counter, &thread), win32::kSuccess);
  ASSERT_TRUE(thread);
  EXPECT_EQ(counter.runs.load(), 0);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  ASSERT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(counter.runs.load(), 1);
  EXPECT_EQ(counter.seen, &counter);
  EXPECT_EQ(thread->Join(), win32::kSuccess);  // an ended thread joins at once
}

TEST(OsThreadTest, NeverResumedThreadNeverRunsItsEntry) {
  Counter counter;
  {
    std::unique_ptr<Thread> thread;
    ASSERT_EQ(os().CreateSuspendedThread(CountRun, &counter, &thread), win32::kSuccess);
  }
  EXPECT_EQ(counter.runs.load(), 0);
}

// Dropping the handle of a resumed thread closes only the handle.
TEST(OsThreadTest, ThreadDestroyedAfterResumeRunsOn) {
  struct Shared {
    std::unique_ptr<Event> go;
    std::unique_ptr<Event> done;
    std::atomic<int> runs{0};
  } shared;
  ASSERT_EQ(os().CreateAutoResetEvent(&shared.go), win32::kSuccess);
  ASSERT_EQ(os().CreateAutoResetEvent(&shared.done), win32::kSuccess);
  {
    std::unique_ptr<Thread> thread;
    ASSERT_EQ(os().CreateSuspendedThread(
                  [](void* raw) {
                    auto* s = static_cast<Shared*>(raw);
                    (void)s->go->Wait();
                    s->runs.fetch_add(1);
                    (void)s->done->Set();
                  },
                  &shared, &thread),
              win32::kSuccess);
    ASSERT_EQ(thread->Resume(), win32::kSuccess);
  }
  ASSERT_EQ(shared.go->Set(), win32::kSuccess);
  ASSERT_EQ(shared.done->Wait(), win32::kSuccess);
  EXPECT_EQ(shared.runs.load(), 1);
}

// ---- Events

TEST(OsEventTest, SetBeforeWaitIsNotLost) {
  std::unique_ptr<Event> event;
  ASSERT_EQ(os().CreateAutoResetEvent(&event), win32::kSuccess);
  ASSERT_EQ(event->Set(), win32::kSuccess);
  EXPECT_EQ(event->Wait(), win32::kSuccess);
}

TEST(OsEventTest, TimedWaitEndsUnsignalledAndTakesASignalOnce) {
  std::unique_ptr<Event> event;
  ASSERT_EQ(os().CreateAutoResetEvent(&event), win32::kSuccess);
  EXPECT_EQ(event->WaitFor(0), win32::kWaitTimeout);
  EXPECT_EQ(event->WaitFor(20), win32::kWaitTimeout);
  ASSERT_EQ(event->Set(), win32::kSuccess);
  EXPECT_EQ(event->WaitFor(0), win32::kSuccess);
  EXPECT_EQ(event->WaitFor(0), win32::kWaitTimeout);  // the wait reset it
  std::unique_ptr<Thread> setter;
  ASSERT_EQ(os().CreateSuspendedThread([](void* raw) { (void)static_cast<Event*>(raw)->Set(); },
                                       event.get(), &setter),
            win32::kSuccess);
  ASSERT_EQ(setter->Resume(), win32::kSuccess);
  EXPECT_EQ(event->WaitFor(60000), win32::kSuccess);  // the bound only catches a hang
  EXPECT_EQ(setter->Join(), win32::kSuccess);
}

// If a Wait did not reset the event, the partner's waits would fall through and the count
// would run ahead of the turns.
TEST(OsEventTest, EachSetReleasesOneWaitAndResets) {
  struct Shared {
    std::unique_ptr<Event> ping;
    std::unique_ptr<Event> pong;
    std::atomic<int> count{0};
  } shared;
  ASSERT_EQ(os().CreateAutoResetEvent(&shared.ping), win32::kSuccess);
  ASSERT_EQ(os().CreateAutoResetEvent(&shared.pong), win32::kSuccess);
  constexpr int kTurns = 500;
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(os().CreateSuspendedThread(
                [](void* raw) {
                  auto* s = static_cast<Shared*>(raw);
                  for (int i = 0; i < kTurns; ++i) {
                    (void)s->ping->Wait();
                    s->count.fetch_add(1);
                    (void)s->pong->Set();
                  }
                },
                &shared, &thread),
            win32::kSuccess);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  for (int i = 0; i < kTurns; ++i) {
    ASSERT_EQ(shared.ping->Set(), win32::kSuccess);
    ASSERT_EQ(shared.pong->Wait(), win32::kSuccess);
    ASSERT_EQ(shared.count.load(), i + 1);
  }
  ASSERT_EQ(thread->Join(), win32::kSuccess);
}

// ---- Files

class OsFileTest : public ::testing::Test {
 protected:
  std::u16string Wide(const fs::path& path) { return path.u16string(); }
  Win32Error Create(const fs::path& path, uint32_t disposition, uint32_t shareMode,
                    std::unique_ptr<File>* file) {
    return os().CreateFile(Wide(path), win32::kGenericWrite, shareMode, disposition,
                           win32::kFileAttributeNormal | win32::kFileFlagSequentialScan, file);
  }
  ScopedTempDir dir_;
};

TEST_F(OsFileTest, CreateAlwaysWritesAFreshFile) {
  const fs::path path = dir_.path() / "out.bin";
  std::ofstream(path) << "old content that is longer";
  std::unique_ptr<File> file;
  ASSERT_EQ(Create(path, win32::kCreateAlways, 0, &file), win32::kSuccess);
  uint32_t written = 0;
  ASSERT_EQ(file->Write("new", 3, &written), win32::kSuccess);
  EXPECT_EQ(written, 3u);
  file.reset();
  EXPECT_EQ(ReadWhole(path), "new");
}

TEST_F(OsFileTest, ExclusiveOpenOfATakenFileIsASharingViolationAndLeavesItUntouched) {
  const fs::path path = dir_.path() / "held.edb";
  std::unique_ptr<File> holder;
  ASSERT_EQ(Create(path, win32::kCreateAlways, 0, &holder), win32::kSuccess);
  uint32_t written = 0;
  ASSERT_EQ(holder->Write("kept", 4, &written), win32::kSuccess);

  std::unique_ptr<File> second;
  EXPECT_EQ(Create(path, win32::kCreateAlways, 0, &second), win32::kSharingViolation);
  EXPECT_FALSE(second);
  EXPECT_EQ(Create(path, win32::kOpenExisting, win32::kFileShareRead, &second),
            win32::kSharingViolation);

  // Read only once the holder is gone: on Windows its exclusive open keeps readers out too.
  holder.reset();
  EXPECT_EQ(ReadWhole(path), "kept");
  ASSERT_EQ(Create(path, win32::kCreateAlways, 0, &second), win32::kSuccess);
  second.reset();
  EXPECT_EQ(ReadWhole(path), "");
}

TEST_F(OsFileTest, MissingFileAndMissingDirectoryAreTold) {
  std::unique_ptr<File> file;
  EXPECT_EQ(Create(dir_.path() / "absent.txt", win32::kOpenExisting, 0, &file),
            win32::kFileNotFound);
  EXPECT_EQ(Create(dir_.path() / "no-dir" / "x.txt", win32::kOpenExisting, 0, &file),
            win32::kPathNotFound);
  EXPECT_EQ(Create(dir_.path() / "no-dir" / "x.txt", win32::kCreateAlways, 0, &file),
            win32::kPathNotFound);
  EXPECT_FALSE(file);
}

TEST_F(OsFileTest, DirectoryCantBeOpenedAsAFile) {
  fs::create_directory(dir_.path() / "sub");
  std::unique_ptr<File> file;
  EXPECT_EQ(Create(dir_.path() / "sub", win32::kCreateAlways, 0, &file), win32::kAccessDenied);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "sub"));
}

TEST_F(OsFileTest, AttributesTellDirectoriesFromFiles) {
  const fs::path file = dir_.path() / "plain.dll";
  std::ofstream(file) << "x";
  uint32_t attributes = 0;
  ASSERT_EQ(os().GetFileAttributes(dir_.path().string().c_str(), &attributes), win32::kSuccess);
  EXPECT_NE(attributes & win32::kFileAttributeDirectory, 0u);
  ASSERT_EQ(os().GetFileAttributes(file.string().c_str(), &attributes), win32::kSuccess);
  EXPECT_EQ(attributes & (win32::kFileAttributeDirectory | win32::kFileAttributeDevice), 0u);
  EXPECT_EQ(os().GetFileAttributes((dir_.path() / "absent").string().c_str(), &attributes),
            win32::kFileNotFound);
  EXPECT_EQ(os().GetFileAttributes((dir_.path() / "a" / "b").string().c_str(), &attributes),
            win32::kPathNotFound);
}

// ---- The log file

class OsLogTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> OpenLog() {
    std::unique_ptr<File> log;
    EXPECT_EQ(os().OpenLog("Tarvex.log", &log), win32::kSuccess);
    return log;
  }
  static void Put(File& log, const std::string& text) {
    uint32_t written = 0;
    ASSERT_EQ(log.Write(text.data(), static_cast<uint32_t>(text.size()), &written),
              win32::kSuccess);
    EXPECT_EQ(written, text.size());
  }
  // As text: CR LF on Windows reads as "\n".
  static std::string ReadText() {
    std::ifstream in("Tarvex.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  testing::ScopedTestDirectory directory_;
};

// Two handles stand for two processes: each write of either lands at the end, after what
// the other wrote, and nothing that was there is lost.
TEST_F(OsLogTest, AppendsOfSeveralHandlesNeverOverwriteEachOther) {
  std::ofstream("Tarvex.log") << "kept\n";
  std::unique_ptr<File> first = OpenLog();
  std::unique_ptr<File> second = OpenLog();
  ASSERT_TRUE(first && second);
  Put(*first, "one\n");
  Put(*second, "two\n");
  Put(*first, "three\n");
  first.reset();
  second.reset();
  EXPECT_EQ(ReadText(), "kept\none\ntwo\nthree\n");
}

TEST_F(OsLogTest, AMissingLogIsCreated) {
  std::unique_ptr<File> log = OpenLog();
  ASSERT_TRUE(log);
  Put(*log, "line\n");
  log.reset();
  EXPECT_EQ(ReadText(), "line\n");
}

TEST_F(OsLogTest, ADirectoryUnderTheLogsNameIsRefused) {
  fs::create_directory("Tarvex.log");
  std::unique_ptr<File> log;
  EXPECT_EQ(os().OpenLog("Tarvex.log", &log), win32::kAccessDenied);
  EXPECT_FALSE(log);
  EXPECT_TRUE(fs::is_empty("Tarvex.log"));
}

// A link planted under the log's name would send the lines into another file.
TEST_F(OsLogTest, ALinkUnderTheLogsNameIsNotFollowed) {
  std::ofstream("other.txt") << "untouched";
  std::error_code error;
  fs::create_symlink("other.txt", "Tarvex.log", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  std::unique_ptr<File> log;
  EXPECT_EQ(os().OpenLog("Tarvex.log", &log), win32::kAccessDenied);
  EXPECT_FALSE(log);
  EXPECT_EQ(ReadWhole("other.txt"), "untouched");
}

// ---- Registry, privileges, libraries

TEST(OsRegistryTest, MissingKeyIsFileNotFound) {
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(os().OpenLocalMachineKey("SOFTWARE\\Tarvex Contract\\Absent", win32::kKeyRead, &key),
            win32::kFileNotFound);
  EXPECT_FALSE(key);
}

TEST(OsPrivilegeTest, StandardPrivilegesHaveDistinctValues) {
  const char* names[] = {"SeBackupPrivilege",   "SeRestorePrivilege",  "SeDebugPrivilege",
                         "SeShutdownPrivilege", "SeSecurityPrivilege", "SeTakeOwnershipPrivilege"};
  std::set<std::pair<uint32_t, int32_t>> seen;
  for (const char* name : names) {
    Luid luid;
    ASSERT_EQ(os().LookupPrivilegeValue(name, &luid), win32::kSuccess) << name;
    EXPECT_TRUE(seen.insert({luid.low, luid.high}).second) << name;
  }
}

TEST(OsPrivilegeTest, UnknownPrivilegeIsNoSuchPrivilege) {
  Luid luid;
  EXPECT_EQ(os().LookupPrivilegeValue("SeTarvexImaginaryPrivilege", &luid),
            win32::kNoSuchPrivilege);
}

TEST(OsPrivilegeTest, TokenOpensAndAdjusts) {
  std::unique_ptr<ProcessToken> token;
  ASSERT_EQ(os().OpenProcessToken(win32::kTokenAdjustPrivileges | win32::kTokenQuery, &token),
            win32::kSuccess);
  Luid luid;
  ASSERT_EQ(os().LookupPrivilegeValue("SeBackupPrivilege", &luid), win32::kSuccess);
  bool notAllAssigned = true;
  EXPECT_EQ(token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, &notAllAssigned),
            win32::kSuccess);
}

TEST(OsLibraryTest, MissingLibraryIsModuleNotFound) {
  std::unique_ptr<Module> module;
  EXPECT_EQ(os().LoadLibrary("TARVEX-NO-SUCH-LIBRARY.DLL", &module), win32::kModNotFound);
  EXPECT_FALSE(module);
}

// ---- Messages, time, output

TEST(OsMessageTest, EveryErrorTheProgramUsesHasOneLineOfText) {
  for (Win32Error code : win32::kAllErrors) {
#if defined(_WIN32)
    // Wine's system table has no text for these two; Windows' has.
    if ((code == win32::kFileTooLarge || code == win32::kWaitTimeout) &&
        win32::RunningUnderWine()) {
      continue;
    }
#endif
    std::optional<std::string> text = os().SystemMessage(code.code());
    if (!text.has_value()) {
      ADD_FAILURE() << "no text for " << code;
      continue;
    }
    EXPECT_FALSE(text->empty()) << code;
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << code;
    // The HRESULT form of a Win32 error has the Win32 error's text.
    if (code != win32::kSuccess) {
      EXPECT_EQ(os().SystemMessage(0x80070000u | code.code()), text) << code;
    }
  }
}

// Nothing is ever inserted, so a text that holds an insert comes back with it rather than
// as no text at all.
TEST(OsMessageTest, ATextWithAnInsertKeepsIt) {
  // "%1 is not a valid Win32 application." on Windows
  for (uint32_t code : {win32::kBadExeFormat.code(), 0x80070000u | win32::kBadExeFormat.code()}) {
    SCOPED_TRACE(code);
    std::optional<std::string> text = os().SystemMessage(code);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("%1"), std::string::npos) << *text;
  }
}

TEST(OsMessageTest, GenericHResultsHaveText) {
  for (uint32_t code : {0x80004001u, 0x80004002u, 0x80004003u, 0x80004004u, 0x80004005u,
                        0x8000FFFFu, 0x80070057u, 0x8007000Eu, 0x80070485u}) {
#if defined(_WIN32)
    // Wine's system table has no text for these four; Windows' has.
    const bool missingUnderWine = code == 0x80004002u || code == 0x80004003u ||
                                  code == 0x80004004u || code == 0x8000FFFFu;
    if (missingUnderWine && win32::RunningUnderWine()) continue;
#endif
    std::optional<std::string> text = os().SystemMessage(code);
    ASSERT_TRUE(text.has_value()) << std::hex << code;
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos);
  }
}

TEST(OsMessageTest, VendorCodesHaveNoSystemText) {
  for (uint32_t code : {0xC7FE1F42u, 0xC7FF0FA5u, 0xC7FE0001u, 0xC7FF1234u}) {
    EXPECT_FALSE(os().SystemMessage(code).has_value()) << std::hex << code;
  }
}

TEST(OsTimeTest, UtcTimeHasSaneFields) {
  SystemTime t = os().GetSystemTimeUtc();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.minute, 59);
  EXPECT_LE(t.second, 60);
  EXPECT_LE(t.milliseconds, 999);
}

TEST(OsOutputTest, StandardOutputTakesText) {
  os().WriteStandardOutput("os contract: standard output works\n");
  os().WriteStandardOutput("");
}

}  // namespace
}  // namespace tarvex
