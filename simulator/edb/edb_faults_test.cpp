// Faults set in an Exchange 5.5 server's description, as EDBBCLI.DLL's calls meet them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/content.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/testing/edb_library.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::sim::edb {
namespace {

using sim::testing::SimNetwork;
using ::testing::ElementsAreArray;
using testing::EdbLibrary;
using testing::RunBackup;

const char16_t kPriv[] = u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB";
const std::string kPrivPath = "C:\\exchsrvr\\MDBDATA\\PRIV.EDB";

// Uses count from 1, so the defaults hit the first matching call and no other; `thereafter`
// extends the fault to every later one.
Fault Make(FaultKind kind, std::string call, uint32_t use = 1, bool thereafter = false) {
  Fault f;
  f.kind = kind;
  f.call = std::move(call);
  f.use = use;
  f.thereafter = thereafter;
  return f;
}

class EdbFaultsTest : public ::testing::Test {
 protected:
  SimNetwork net{"OLD55"};
  Server server = net.CreateSmall55("OLD55");
  EdbLibrary edb = EdbLibrary::Built();
  void* context = nullptr;
  char16_t* list = nullptr;

  void SetUp() override { ASSERT_NE(edb.Prepare, nullptr); }
  // Replaces the whole list, so faults set earlier in the same test are gone.
  void SetFaults(std::vector<Fault> faults) {
    net.Edit("OLD55", [&](ServerDescription& d) { d.faults = faults; });
  }
  // Prepares a full backup of the MDB and opens PRIV.EDB.
  void OpenPriv() {
    // A failed ASSERT leaves only this helper, not the test that called it. The context and list
    // are kept in the fixture so that TearDown can release them even then.
    ASSERT_EQ(edb.Prepare(u"OLD55", u"Exchange MDB Database", 0, 1, &context), 0);
    ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
    uint64_t size = 0;
    ASSERT_EQ(edb.OpenFile(context, kPriv, 65536, &size), 0);
    ASSERT_EQ(size, 65536u);
  }
  // Does not clear the pointers. A test that calls it between rounds must set both to null itself,
  // or the run at the test's end would free and end them a second time.
  void TearDown() override {
    if (list) (void)edb.Free(list);
    if (context) (void)edb.End(context);
  }
  // Reads PRIV.EDB in pieces of `ask` until the library delivers nothing or fails.
  uint64_t ReadAll(uint32_t ask, int32_t* result) {
    std::vector<uint8_t> buffer(ask);
    uint64_t total = 0;
    for (;;) {
      uint32_t delivered = 0;
      *result = edb.Read(context, buffer.data(), ask, &delivered);
      // The result is left at the last call's answer, so the caller can tell a normal end, 0 with
      // nothing delivered, from a failure. Bytes delivered before a failure still count.
      if (*result < 0 || delivered == 0) return total;
      total += delivered;
    }
  }
};

TEST_F(EdbFaultsTest, AFailFaultHitsItsUseOrEveryUseFromThenOn) {
  constexpr int32_t kCode = static_cast<int32_t>(0xC7FE7777);
  // Each case makes four reads and expects the second to fail, with or without the rest. This
  // holds only because counting starts afresh once the faults are set again. A code of 0 falls
  // back to kInjected.
  struct Case {
    bool thereafter;
    uint32_t code;
    std::vector<int32_t> expected;
  } cases[] = {
      {false, 0xC7FE7777, {0, kCode, 0, 0}},
      {true, 0xC7FE7777, {0, kCode, kCode, kCode}},
      {false, 0, {0, kInjected, 0, 0}},
  };
  for (const auto& c : cases) {
    Fault f = Make(FaultKind::kFail, "HrBackupRead", 2, c.thereafter);
    f.code = c.code;
    SetFaults({f});
    OpenPriv();
    std::vector<int32_t> results;
    for (int i = 0; i < 4; ++i) {
      uint8_t buffer[16];
      uint32_t delivered = 0;
      results.push_back(edb.Read(context, buffer, sizeof buffer, &delivered));
    }
    EXPECT_THAT(results, ElementsAreArray(c.expected)) << c.thereafter << " " << c.code;
    TearDown();
    context = nullptr;
    list = nullptr;
  }
}

TEST_F(EdbFaultsTest, UsesAreCountedAcrossConversationsAndLibraryLoads) {
  Fault f = Make(FaultKind::kFail, "HrBackupPrepareW", 2);
  f.code = 0xC7FE0101;
  SetFaults({f});
  std::vector<int32_t> results;
  for (int i = 0; i < 3; ++i) {
    results.push_back(RunBackup(edb, "OLD55", "Exchange DS Database", false, false).result);
    // Only the second of the three prepares may fail. The library is unloaded after every round,
    // so the count cannot live in its memory and has to outlast the load.
    edb.module.reset();  // the last unload, as Tarvex unloads between conversations
    edb = EdbLibrary::Built();
  }
  EXPECT_THAT(results, ElementsAreArray({0, static_cast<int32_t>(0xC7FE0101), 0}));
  EXPECT_EQ(net.TraceLinesWith("OLD55", "= 0xC7FE0101 reason=\"injected\"").size(), 1u);
}

TEST_F(EdbFaultsTest, ShortReadsDeliverAtMostThePieceSizeOfTheirFile) {
  Fault f = Make(FaultKind::kShortRead, "HrBackupRead", 1, true);
  f.pieceSize = 1000;
  // Written in lower case on purpose: the fault must still match the path as the server lists it.
  f.file = "c:\\exchsrvr\\mdbdata\\priv.edb";
  SetFaults({f});
  auto r = RunBackup(edb, "OLD55", "Exchange MDB Database", false, false);
  ASSERT_EQ(r.result, 0);
  const ServerDescription& d = server.description();
  std::vector<uint8_t> expected(65536);
  FillContent(ContentKey(d.contentSeed, DatabaseFileIdentity(kPrivPath)), 0, expected.data(),
              expected.size());
  EXPECT_EQ(r.bytes[kPrivPath], expected);
  // PRIV.EDB has 65536 bytes, so pieces of 1000 take 65 full reads and a last one of 536, 66 in
  // all. PUB.EDB takes one read and the three logs one each, since the fault names another file.
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrBackupRead(count=").size(), 66u + 1u + 3u);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "delivered=1000").size(), 65u);
  EXPECT_EQ(
      net.TraceLinesWith("OLD55", "HrBackupRead(count=65536) = 0x00000000 delivered=65536").size(),
      1u);
}

TEST_F(EdbFaultsTest, AFileDeliversMoreOrFewerBytesThanItsAnnouncedSize) {
  // The announced size stays 65536, as OpenPriv checks, while the bytes delivered become 65636,
  // 65436 and 0. The last delta would give -4464, which is cut off at zero.
  for (int64_t delta : {100, -100, -70000}) {
    Fault f;
    f.kind = FaultKind::kSizeMismatch;
    f.file = kPrivPath;
    f.delta = delta;
    SetFaults({f});
    OpenPriv();
    int32_t result = 0;
    EXPECT_EQ(ReadAll(65536, &result), static_cast<uint64_t>(std::max<int64_t>(0, 65536 + delta)));
    EXPECT_EQ(result, 0);
    TearDown();
    context = nullptr;
    list = nullptr;
  }
}

TEST_F(EdbFaultsTest, AChecksumErrorFailsTheReadThatMeetsItsPage) {
  Fault f;
  f.kind = FaultKind::kChecksum;
  f.file = kPrivPath;
  f.offset = 5000;
  SetFaults({f});
  OpenPriv();
  int32_t result = 0;
  // Offset 5000 lies in the page that starts at 4096. The first read covers bytes 0 to 4095 and
  // succeeds; the second meets the page and fails, so 4096 bytes are counted.
  EXPECT_EQ(ReadAll(4096, &result), 4096u);
  EXPECT_EQ(result, kChecksum);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "= 0xC7FE0025 reason=\"page at 4096\"").size(), 1u);
}

TEST_F(EdbFaultsTest, ASlowCallSleepsAndThenAnswers) {
  Fault f = Make(FaultKind::kSlow, "HrBackupOpenFileW", 1, true);
  f.milliseconds = 20;
  SetFaults({f});
  // Checks only that the delayed calls still succeed; the time taken is not measured.
  EXPECT_EQ(RunBackup(edb, "OLD55", "Exchange DS Database", false, false).result, 0);
}

TEST_F(EdbFaultsTest, AFaultOnAnEndStillEndsTheConversation) {
  Fault f = Make(FaultKind::kFail, "HrBackupEnd");
  f.code = 0xC7FE0202;
  SetFaults({f});
  OpenPriv();
  // The injected code is the answer, yet the conversation is over, as the second end shows.
  EXPECT_EQ(edb.End(context), static_cast<int32_t>(0xC7FE0202));
  EXPECT_EQ(edb.End(context), kContextEnded);
  // Cleared so that TearDown does not end it again; the list is still held and TearDown frees it.
  context = nullptr;
  // The fault was set for the first end only, so this run passes, and it could not list anything
  // if the mark were still held.
  EXPECT_EQ(RunBackup(edb, "OLD55", "Exchange MDB Database", false, false).result, 0);  // mark gone
}

}  // namespace
}  // namespace tarvex::sim::edb
