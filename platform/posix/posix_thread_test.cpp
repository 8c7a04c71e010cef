#include <gtest/gtest.h>

#include <atomic>

#include "platform/os.h"

namespace tarvex::posix {
namespace {

void Count(void* raw) { static_cast<std::atomic<int>*>(raw)->fetch_add(1); }

TEST(PosixThreadTest, SecondResumeChangesNothing) {
  std::atomic<int> runs{0};
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(Os::Default().CreateSuspendedThread(Count, &runs, &thread), win32::kSuccess);
  EXPECT_EQ(thread->Resume(), win32::kSuccess);
  EXPECT_EQ(thread->Resume(), win32::kSuccess);
  ASSERT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(runs.load(), 1);
}

// Windows would wait for ever here; the stand-in says the thread can't end instead.
TEST(PosixThreadTest, JoinOfANeverResumedThreadFailsInsteadOfHanging) {
  std::atomic<int> runs{0};
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(Os::Default().CreateSuspendedThread(Count, &runs, &thread), win32::kSuccess);
  EXPECT_EQ(thread->Join(), win32::kInvalidFunction);
  thread.reset();
  EXPECT_EQ(runs.load(), 0);
}

TEST(PosixThreadTest, ManySuspendedThreadsAreReleasedWithoutRunning) {
  std::atomic<int> runs{0};
  for (int i = 0; i < 64; ++i) {
    std::unique_ptr<Thread> thread;
    ASSERT_EQ(Os::Default().CreateSuspendedThread(Count, &runs, &thread), win32::kSuccess);
  }
  EXPECT_EQ(runs.load(), 0);
}

TEST(PosixThreadTest, NullEntryIsRefused) {
  std::unique_ptr<Thread> thread;
  EXPECT_EQ(Os::Default().CreateSuspendedThread(nullptr, nullptr, &thread),
            win32::kInvalidParameter);
  EXPECT_FALSE(thread);
}

}  // namespace
}  // namespace tarvex::posix
