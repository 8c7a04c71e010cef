#include "streams/conversation_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarvex {
namespace {

TEST(ConversationGuardTest, CallsAreGrantedUntilTheFirstEnding) {
  std::atomic<bool> aborted{false};
  ConversationGuard guard(aborted);
  {
    auto call = guard.Call();
    EXPECT_TRUE(call);
  }
  EXPECT_FALSE(guard.Ended());
  {
    auto ending = guard.Ending();
    EXPECT_TRUE(ending);
  }
  EXPECT_TRUE(guard.Ended());
  {
    auto call = guard.Call();
    EXPECT_FALSE(call);
  }
  auto second = guard.Ending();
  EXPECT_FALSE(second);
}

// The abort comes from another thread and waits for nothing; the worker's next call is
// refused, and its own End is still the first.
TEST(ConversationGuardTest, AnAbortRefusesTheNextCallButLeavesTheEndToTheWorker) {
  std::atomic<bool> aborted{false};
  ConversationGuard guard(aborted);
  std::thread([&] { aborted = true; }).join();
  EXPECT_TRUE(guard.Aborted());
  {
    auto call = guard.Call();
    EXPECT_FALSE(call);
  }
  EXPECT_FALSE(guard.Ended());
  auto ending = guard.Ending();
  EXPECT_TRUE(ending);
}

}  // namespace
}  // namespace tarvex
