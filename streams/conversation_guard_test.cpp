#include "streams/conversation_guard.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvex {
namespace {

TEST(ConversationGuardTest, CallsAreGrantedUntilTheFirstEnding) {
  ConversationGuard guard;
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

TEST(ConversationGuardTest, CallWaitingForARunningEndingIsRefused) {
  ConversationGuard guard;
  bool granted = true;
  std::thread worker;
  {
    auto ending = guard.Ending();
    worker = std::thread([&] {
      auto call = guard.Call();
      granted = static_cast<bool>(call);
    });
  }
  worker.join();
  EXPECT_FALSE(granted);
}

}  // namespace
}  // namespace tarvex
