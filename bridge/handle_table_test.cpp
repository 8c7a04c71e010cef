/*
 * Tests that a handle finds only its own object while live, that zero and dead handles find
 * nothing, and that a removal hands the object to one caller. Most tests run on the default
 * permuted counter, whose numbers can differ per process, so they compare handles without
 * expecting fixed values. Where exact candidates matter, Scripted feeds the table a known
 * sequence. The last two tests share one table between threads and check atomic counters after
 * joining.
 */
#include "bridge/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tarvex {
namespace {

struct Object {
  explicit Object(int v) : value(v) {}
  int value;
};

// The position is shared through a pointer because std::function may copy the callable, and copies
// must go on from the same place. It wraps at the end, so the sequence must hold at least one
// number.
HandleTable<Object>::Candidates Scripted(std::vector<uint32_t> sequence) {
  auto next = std::make_shared<size_t>(0);
  return [sequence, next]() { return sequence[(*next)++ % sequence.size()]; };
}

TEST(HandleTable, FindsWhatWasInsertedUnderItsHandle) {
  HandleTable<Object> table;
  const uint32_t a = table.Insert(std::make_shared<Object>(1));
  const uint32_t b = table.Insert(std::make_shared<Object>(2));
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(a, b);
  EXPECT_EQ(table.Find(a)->value, 1);
  EXPECT_EQ(table.Find(b)->value, 2);
}

TEST(HandleTable, RefusesZeroStaleAndForeignHandles) {
  HandleTable<Object> table;
  const uint32_t live = table.Insert(std::make_shared<Object>(1));
  const uint32_t stale = table.Insert(std::make_shared<Object>(2));
  ASSERT_NE(table.Remove(stale), nullptr);

  for (uint32_t handle : {0u, stale, live + 1, live - 1, ~live, 1u, 0xFFFFFFFFu}) {
    // Default handles vary, so `live` may itself be 1 or 0xFFFFFFFF; that probe would rightly
    // succeed and is passed over.
    if (handle == live) continue;
    EXPECT_EQ(table.Find(handle), nullptr) << handle;
    EXPECT_EQ(table.Remove(handle), nullptr) << handle;
  }
  EXPECT_EQ(table.Find(live)->value, 1);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(HandleTable, RemoveHandsTheObjectOverOnce) {
  HandleTable<Object> table;
  auto object = std::make_shared<Object>(7);
  const uint32_t handle = table.Insert(object);
  auto removed = table.Remove(handle);
  EXPECT_EQ(removed, object);
  EXPECT_EQ(table.Remove(handle), nullptr);
  EXPECT_EQ(table.Find(handle), nullptr);
}

TEST(HandleTable, AFoundObjectOutlivesItsRemoval) {
  HandleTable<Object> table;
  const uint32_t handle = table.Insert(std::make_shared<Object>(3));
  auto found = table.Find(handle);
  (void)table.Remove(handle);
  EXPECT_EQ(found->value, 3);
  // The table's reference and the one Remove returned are both gone, so `found` is the sole owner.
  EXPECT_EQ(found.use_count(), 1);
}

TEST(HandleTable, HandlesAreNotReusedSoon) {
  HandleTable<Object> table;
  std::set<uint32_t> seen;
  for (int i = 0; i < 100000; ++i) {
    const uint32_t handle = table.Insert(std::make_shared<Object>(i));
    ASSERT_NE(handle, 0u);
    // Earlier handles have been removed, so the table would accept them again; only the counter's
    // never repeating makes this hold.
    ASSERT_TRUE(seen.insert(handle).second) << "handle " << handle << " reused after " << i;
    (void)table.Remove(handle);
  }
}

TEST(HandleTable, SkipsZeroAndLiveCandidates) {
  HandleTable<Object> table(Scripted({5, 0, 5, 7}));
  EXPECT_EQ(table.Insert(std::make_shared<Object>(1)), 5u);
  // This insert draws 0 (never a handle), 5 (still live) and then 7.
  EXPECT_EQ(table.Insert(std::make_shared<Object>(2)), 7u);
  EXPECT_EQ(table.Find(5)->value, 1);
  EXPECT_EQ(table.Find(7)->value, 2);
}

TEST(HandleTable, GivesNoneWhenNoCandidateIsFree) {
  HandleTable<Object> table(Scripted({9}));
  EXPECT_EQ(table.Insert(std::make_shared<Object>(1)), 9u);
  // Each try draws 9 again, so Insert gives up after its 64 tries instead of looping for ever.
  EXPECT_EQ(table.Insert(std::make_shared<Object>(2)), 0u);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(HandleTable, RefusesToStoreNothing) {
  HandleTable<Object> table;
  EXPECT_EQ(table.Insert(nullptr), 0u);
  EXPECT_EQ(table.Size(), 0u);
}

TEST(HandleTable, ConcurrentUseKeepsEveryObjectUnderItsOwnHandle) {
  HandleTable<Object> table;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint32_t> mine;
      for (int i = 0; i < kRounds; ++i) {
        // Unique across threads (thread 3, round 5 gives 6005), so finding another thread's object
        // shows as a wrong value.
        const int value = t * kRounds + i;
        const uint32_t handle = table.Insert(std::make_shared<Object>(value));
        if (handle == 0) ++wrong;
        // Stored even when 0, so that index and round agree and the odd indexes below are the
        // handles not yet removed.
        mine.push_back(handle);
        auto found = table.Find(handle);
        if (!found || found->value != value) ++wrong;
        // Drop every other one at once, the rest at the end.
        if (i % 2 == 0) {
          auto removed = table.Remove(handle);
          if (!removed || removed->value != value) ++wrong;
          if (table.Find(handle)) ++wrong;
        }
      }
      for (size_t i = 1; i < mine.size(); i += 2) {
        if (!table.Remove(mine[i])) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(table.Size(), 0u);
}

TEST(HandleTable, ConcurrentRemovalsOfOneHandleHaveOneWinner) {
  HandleTable<Object> table;
  for (int round = 0; round < 200; ++round) {
    const uint32_t handle = table.Insert(std::make_shared<Object>(round));
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        if (table.Remove(handle)) ++winners;
      });
    }
    for (auto& thread : threads) thread.join();
    // A count of 0 would mean the object was lost, more than 1 that it was handed out twice.
    ASSERT_EQ(winners.load(), 1);
  }
}

}  // namespace
}  // namespace tarvex
