/*
 * Checks the state store and the in-progress marks against real files, with a temporary directory
 * for each test that needs one. Together the tests pin down locking between threads, the defaults
 * of a log series, and the refusal of damaged state.
 */
#include "simulator/state.h"
#include <fstream>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex::sim {
namespace {

// Four threads of 25 uses make 100, so the next use must be number 101; a read and write not
// covered by one lock would lose some.
TEST(State, UpdatesFromManyThreadsAreNotLost) {
  ScopedTempDir dir;
  StateStore store(dir.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) (void)store.CountUse("HrX", 1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.CountUse("HrX", 1), 101u);
}

TEST(State, LogSeriesDefaultsToNoGenerations) {
  nlohmann::json state = nlohmann::json::object();
  LogSeriesState s = ReadLogSeries(state, "sg:1");
  EXPECT_GT(s.first, s.last);
  WriteLogSeries(state, "sg:1", {1, 7, 4});
  s = ReadLogSeries(state, "sg:1");
  EXPECT_EQ(s.last, 7u);
  EXPECT_EQ(s.truncatedThrough, 4u);
}

// Both takes come from one process, so the lock has to exclude a second holder there too, not only
// other processes.
TEST(State, AnInProgressMarkIsExclusiveUntilDropped) {
  ScopedTempDir dir;
  std::unique_ptr<InProgressMark> first, second;
  ASSERT_EQ(InProgressMark::TryTake(dir.path(), "backup-1", &first), os::FileLock::Result::kTaken);
  EXPECT_EQ(InProgressMark::TryTake(dir.path(), "backup-1", &second), os::FileLock::Result::kBusy);
  EXPECT_TRUE(InProgressMark::IsHeld(dir.path(), "backup-1"));
  EXPECT_FALSE(InProgressMark::IsHeld(dir.path(), "backup-2"));
  first.reset();
  EXPECT_FALSE(InProgressMark::IsHeld(dir.path(), "backup-1"));
}

TEST(State, ACorruptStateIsRefusedNotReplaced) {
  ScopedTempDir dir;
  std::ofstream(dir.path() / "state.json") << "{not json";
  StateStore store(dir.path());
  // Parsing fails before the callback runs, and CountUse reports the same failure as 0.
  EXPECT_FALSE(store.Update([](nlohmann::json& s) { s["x"] = 1; }));
  EXPECT_EQ(store.CountUse("HrX", 1), 0u);
}

}  // namespace
}  // namespace tarvex::sim
