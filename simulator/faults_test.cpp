/*
 * Checks that a FaultPlan applies its faults at the right use, file or database. Each test works
 * in temporary directories of its own, because use counts are stored in the server's directory and
 * would otherwise carry over from one case to the next.
 */
#include "simulator/faults.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex::sim {
namespace {

Fault Fail(std::string call, uint32_t use, bool thereafter, uint32_t code) {
  Fault f;
  f.kind = FaultKind::kFail;
  f.call = std::move(call);
  f.use = use;
  f.thereafter = thereafter;
  f.code = code;
  return f;
}

TEST(Faults, FailHitsItsUseOnlyOrFromThenOn) {
  struct Case {
    bool thereafter;
    std::vector<bool> expected;
  };
  for (const Case& c : {Case{false, {false, false, true, false, false}},
                        Case{true, {false, false, true, true, true}}}) {
    // A new directory for each case restarts the count, so both cases begin at use 1.
    ScopedTempDir dir;
    FaultPlan plan({Fail("HrX", 3, c.thereafter, 0xC7FF0001)}, dir.path());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      CallFaults f = plan.Enter("HrX");
      EXPECT_EQ(f.fail, c.expected[i]) << "use " << i + 1;
      if (f.fail) {
        EXPECT_EQ(f.code, 0xC7FF0001u);
      }
      // The number is reported for calls that pass as well, since a fault at use 3 needs every
      // call counted.
      EXPECT_EQ(f.use, i + 1);
    }
  }
}

TEST(Faults, UsesAreCountedAcrossPlansOfOneServer) {
  ScopedTempDir dir;
  std::vector<Fault> faults = {Fail("HrX", 2, false, 5)};
  EXPECT_FALSE(FaultPlan(faults, dir.path()).Enter("HrX").fail);
  // This is a new plan object, so it can reach use 2 only through the count that the first one
  // left on disk.
  EXPECT_TRUE(FaultPlan(faults, dir.path()).Enter("HrX").fail);
  // Changed faults count afresh.
  std::vector<Fault> other = {Fail("HrX", 2, false, 6)};
  EXPECT_FALSE(FaultPlan(other, dir.path()).Enter("HrX").fail);
}

TEST(Faults, CallsThatNoFaultNamesAreNotCounted) {
  ScopedTempDir dir;
  FaultPlan plan({Fail("HrX", 1, false, 5)}, dir.path());
  EXPECT_EQ(plan.Enter("HrY").use, 0u);
  // Enter returns before it touches the state when no fault names the call, so not even the file
  // appears.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "state.json"));
}

TEST(Faults, ShortReadFileAndDestinationFaults) {
  ScopedTempDir dir;
  Fault shortRead;
  shortRead.kind = FaultKind::kShortRead;
  shortRead.call = "HrRead";
  shortRead.thereafter = true;
  shortRead.pieceSize = 100;
  // The faults and the queries below spell this path in different cases, so they match only if
  // case is ignored.
  shortRead.file = "D:\\a.edb";
  Fault size;
  size.kind = FaultKind::kSizeMismatch;
  size.file = "D:\\A.EDB";
  size.delta = -10;
  Fault checksum;
  checksum.kind = FaultKind::kChecksum;
  checksum.file = "d:\\a.edb";
  checksum.offset = 5000;
  Fault destinations;
  destinations.kind = FaultKind::kDestinations;
  destinations.database = "Mailbox";
  destinations.delta = 1;
  FaultPlan plan({shortRead, size, checksum, destinations}, dir.path());
  CallFaults read = plan.Enter("HrRead");
  EXPECT_EQ(read.PieceLimit("d:\\A.edb"), 100u);
  EXPECT_EQ(read.PieceLimit("D:\\b.edb"), 0u);
  EXPECT_EQ(plan.SizeDelta("D:\\a.edb"), -10);
  EXPECT_EQ(plan.SizeDelta("D:\\b.edb"), 0);
  // The offset comes back as given, not rounded down to the page start at 4096.
  EXPECT_EQ(plan.ChecksumErrorAt("D:\\a.edb"), 5000u);
  EXPECT_FALSE(plan.ChecksumErrorAt("D:\\b.edb"));
  EXPECT_EQ(plan.DestinationDelta("Mailbox"), 1);
  EXPECT_EQ(plan.DestinationDelta("Public"), 0);
}

}  // namespace
}  // namespace tarvex::sim
