#include "platform/fault_injecting_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/fake_os.h"
#include "platform/testing/scoped_temp_dir.h"

namespace tarvex {
namespace {

constexpr Win32Error kInjected{1450};

class FaultInjectingOsTest : public ::testing::Test {
 protected:
  FaultInjectingOs os_{Os::Default()};
};

TEST_F(FaultInjectingOsTest, FailOnceFailsOnlyTheNextCall) {
  os_.FailOnce(OsOperation::kCreatePipe, kInjected);
  std::unique_ptr<PipeEnd> reader, writer;
  EXPECT_EQ(os_.CreatePipe(4096, &reader, &writer), kInjected);
  EXPECT_FALSE(reader || writer);
  EXPECT_EQ(os_.CreatePipe(4096, &reader, &writer), win32::kSuccess);
  EXPECT_TRUE(reader && writer);
  EXPECT_EQ(os_.Calls(OsOperation::kCreatePipe), 2u);
}

TEST_F(FaultInjectingOsTest, FailAtFailsTheNthCallOfWrappedObjects) {
  std::unique_ptr<PipeEnd> reader, writer;
  ASSERT_EQ(os_.CreatePipe(4096, &reader, &writer), win32::kSuccess);
  os_.FailAt(OsOperation::kPipeWrite, 3, win32::kNoData);
  uint32_t written = 0;
  EXPECT_EQ(writer->Write("a", 1, &written), win32::kSuccess);
  EXPECT_EQ(writer->Write("b", 1, &written), win32::kSuccess);
  EXPECT_EQ(writer->Write("c", 1, &written), win32::kNoData);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(writer->Write("d", 1, &written), win32::kSuccess);
  char buffer[8];
  uint32_t read = 0;
  ASSERT_EQ(reader->Read(buffer, sizeof buffer, &read), win32::kSuccess);
  EXPECT_EQ(std::string(buffer, read), "abd");  // the failed write never reached the pipe

  os_.FailOnce(OsOperation::kPipeRead, win32::kBrokenPipe);
  EXPECT_EQ(reader->Read(buffer, sizeof buffer, &read), win32::kBrokenPipe);
}

TEST_F(FaultInjectingOsTest, FailFromNowFailsEveryLaterCall) {
  ScopedTempDir dir;
  std::unique_ptr<File> file;
  ASSERT_EQ(os_.CreateFile((dir.path() / "f").u16string(), win32::kGenericWrite, 0,
                           win32::kCreateAlways, win32::kFileAttributeNormal, &file),
            win32::kSuccess);
  os_.FailAt(OsOperation::kFileWrite, 2, win32::kDiskFull, /*once=*/false);
  uint32_t written = 0;
  EXPECT_EQ(file->Write("x", 1, &written), win32::kSuccess);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file->Write("x", 1, &written), win32::kDiskFull);
  os_.Reset();
  EXPECT_EQ(file->Write("x", 1, &written), win32::kSuccess);
  EXPECT_EQ(os_.Calls(OsOperation::kFileWrite), 1u);
}

TEST_F(FaultInjectingOsTest, ThreadWhoseResumeFailsNeverRuns) {
  std::atomic<int> runs{0};
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(
      os_.CreateSuspendedThread(
          [](void* raw) { static_cast<std::atomic<int>*>(raw)->fetch_add(1); }, &runs, &thread),
      win32::kSuccess);
  os_.FailOnce(OsOperation::kResumeThread, kInjected);
  EXPECT_EQ(thread->Resume(), kInjected);
  thread.reset();
  EXPECT_EQ(runs.load(), 0);

  ASSERT_EQ(
      os_.CreateSuspendedThread(
          [](void* raw) { static_cast<std::atomic<int>*>(raw)->fetch_add(1); }, &runs, &thread),
      win32::kSuccess);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  os_.FailOnce(OsOperation::kJoinThread, kInjected);
  EXPECT_EQ(thread->Join(), kInjected);
  EXPECT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(FaultInjectingOsTest, EventCallsFailAsPlanned) {
  std::unique_ptr<Event> event;
  os_.FailOnce(OsOperation::kCreateEvent, kInjected);
  EXPECT_EQ(os_.CreateAutoResetEvent(&event), kInjected);
  ASSERT_EQ(os_.CreateAutoResetEvent(&event), win32::kSuccess);
  os_.FailOnce(OsOperation::kSetEvent, kInjected);
  EXPECT_EQ(event->Set(), kInjected);
  ASSERT_EQ(event->Set(), win32::kSuccess);
  os_.FailOnce(OsOperation::kWaitEvent, kInjected);
  EXPECT_EQ(event->Wait(), kInjected);
  EXPECT_EQ(event->Wait(), win32::kSuccess);  // the signal was still there
  ASSERT_EQ(event->Set(), win32::kSuccess);
  os_.FailOnce(OsOperation::kWaitEvent, kInjected);
  EXPECT_EQ(event->WaitFor(0), kInjected);
  EXPECT_EQ(event->WaitFor(0), win32::kSuccess);
  EXPECT_EQ(os_.Calls(OsOperation::kWaitEvent), 4u);
}

TEST_F(FaultInjectingOsTest, RegistryPrivilegeAndLibraryCallsFailAsPlanned) {
  std::unique_ptr<RegistryKey> key;
  os_.FailOnce(OsOperation::kOpenRegistryKey, win32::kAccessDenied);
  EXPECT_EQ(os_.OpenLocalMachineKey("", win32::kKeyRead, &key), win32::kAccessDenied);
  ASSERT_EQ(os_.OpenLocalMachineKey("", win32::kKeyRead, &key), win32::kSuccess);
  os_.FailOnce(OsOperation::kQueryRegistryValue, win32::kMoreData);
  uint32_t size = 0;
  EXPECT_EQ(key->QueryValue("anything", nullptr, nullptr, &size), win32::kMoreData);

  std::unique_ptr<ProcessToken> token;
  os_.FailOnce(OsOperation::kOpenProcessToken, win32::kAccessDenied);
  EXPECT_EQ(os_.OpenProcessToken(win32::kTokenAdjustPrivileges, &token), win32::kAccessDenied);
  ASSERT_EQ(os_.OpenProcessToken(win32::kTokenAdjustPrivileges, &token), win32::kSuccess);
  Luid luid;
  os_.FailOnce(OsOperation::kLookupPrivilegeValue, win32::kNoSuchPrivilege);
  EXPECT_EQ(os_.LookupPrivilegeValue("SeBackupPrivilege", &luid), win32::kNoSuchPrivilege);
  ASSERT_EQ(os_.LookupPrivilegeValue("SeBackupPrivilege", &luid), win32::kSuccess);
  os_.FailOnce(OsOperation::kAdjustPrivilege, win32::kNotAllAssigned);
  EXPECT_EQ(token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, nullptr),
            win32::kNotAllAssigned);
  EXPECT_EQ(token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, nullptr), win32::kSuccess);

  uint32_t attributes = 0;
  os_.FailOnce(OsOperation::kGetFileAttributes, win32::kAccessDenied);
  EXPECT_EQ(os_.GetFileAttributes(".", &attributes), win32::kAccessDenied);
  EXPECT_EQ(os_.GetFileAttributes(".", &attributes), win32::kSuccess);

  std::unique_ptr<Module> module;
  os_.FailOnce(OsOperation::kLoadLibrary, win32::kModNotFound);
  EXPECT_EQ(os_.LoadLibrary("anything", &module), win32::kModNotFound);
  EXPECT_EQ(os_.Calls(OsOperation::kLoadLibrary), 1u);

  os_.FailOnce(OsOperation::kCreateFile, win32::kSharingViolation);
  std::unique_ptr<File> file;
  EXPECT_EQ(os_.CreateFile(u"never-made", win32::kGenericWrite, 0, win32::kCreateAlways, 0, &file),
            win32::kSharingViolation);
  EXPECT_FALSE(file);
}

TEST(FaultInjectingOsModuleTest, AFailedSymbolLookupIsAMissingExportOfThatCallOnly) {
  testing::FakeOs base;
  base.libraries["lib.dll"].exports = {"A"};
  FaultInjectingOs os(base);
  std::unique_ptr<Module> module;
  ASSERT_EQ(os.LoadLibrary("lib.dll", &module), win32::kSuccess);
  os.FailAt(OsOperation::kModuleSymbol, 2, win32::kProcNotFound);
  EXPECT_NE(module->Symbol("A"), nullptr);
  EXPECT_EQ(module->Symbol("A"), nullptr);
  EXPECT_NE(module->Symbol("A"), nullptr);
  EXPECT_EQ(os.Calls(OsOperation::kModuleSymbol), 3u);
  module.reset();
  EXPECT_EQ(base.openModules, 0);
}

TEST_F(FaultInjectingOsTest, ConcurrentCallersAreCountedAndFailedExactlyOnce) {
  os_.FailAt(OsOperation::kSetEvent, 250, kInjected);
  std::unique_ptr<Event> event;
  ASSERT_EQ(os_.CreateAutoResetEvent(&event), win32::kSuccess);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (event->Set() == kInjected) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 1);
  EXPECT_EQ(os_.Calls(OsOperation::kSetEvent), 400u);
}

}  // namespace
}  // namespace tarvex
