#include "platform/scoped_generic.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarvex {
namespace {

// Stateful, as the traits of a vendor list are: the release goes to the library it came from.
struct Library {
  std::vector<int> released;
};

struct ListTraits {
  using Value = int;
  static Value Invalid() { return 0; }
  static bool IsValid(Value value) { return value != 0; }
  void Close(Value value) const { library->released.push_back(value * 100 + count); }
  Library* library = nullptr;
  int count = 0;
};
using ScopedList = ScopedGeneric<ListTraits>;

TEST(ScopedGenericTest, ReleasesOnceThroughItsOwnTraits) {
  Library first, second;
  {
    ScopedList a(ListTraits{&first, 0});
    *a.Receive() = 7;
    a.traits().count = 3;  // known only once the call has handed the list out
    ScopedList b(5, ListTraits{&second, 1});
    ScopedList moved(std::move(b));
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(moved.get(), 5);
  }
  EXPECT_EQ(first.released, std::vector<int>{703});
  EXPECT_EQ(second.released, std::vector<int>{501});
}

TEST(ScopedGenericTest, ReleasedOrEmptyOwnersReleaseNothing) {
  Library library;
  {
    ScopedList empty(ListTraits{&library, 0});
    ScopedList handedOn(9, ListTraits{&library, 0});
    EXPECT_EQ(handedOn.Release(), 9);
    ScopedList reset(4, ListTraits{&library, 2});
    reset.Reset();
    EXPECT_EQ(library.released, std::vector<int>{402});
    reset.Reset(6);
  }
  EXPECT_EQ(library.released, (std::vector<int>{402, 602}));
}

TEST(ScopedGenericTest, AssigningReleasesTheOldValueToItsOwnLibrary) {
  Library old, fresh;
  {
    ScopedList target(1, ListTraits{&old, 0});
    target = ScopedList(2, ListTraits{&fresh, 0});
    EXPECT_EQ(old.released, std::vector<int>{100});
    EXPECT_TRUE(fresh.released.empty());
  }
  EXPECT_EQ(fresh.released, std::vector<int>{200});
}

}  // namespace
}  // namespace tarvex
