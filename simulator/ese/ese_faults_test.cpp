/*
 * Puts faults into a server's configuration and checks how the calls then answer. WithFaults
 * creates the server with its faults, SetUp1 takes a context through Prepare and a full Setup, and
 * Finish ends the context and frees its records. The tests that loop create EXCH1 anew in each
 * pass and remove its directory at the end, so that no state is carried over.
 */
#include <cstring>

#include "simulator/ese/testing/ese_fixture.h"

namespace tarvex::sim::ese {
namespace {

constexpr const char* kEdb = "D:\\Exchsrvr\\SG1\\priv1.edb";

class EseFaultsTest : public EseTest {
 protected:
  Server WithFaults(std::vector<Fault> faults) {
    Server s = net.CreateSmall2000("EXCH1");
    std::string error;
    EXPECT_TRUE(SetFaults(s, std::move(faults), &error)) << error;
    return s;
  }

  Prepared SetUp1(const Server& s) {
    Prepared p = Prepare("EXCH1");
    EXPECT_EQ(p.hr, 0);
    EXPECT_EQ(ese.Setup(p.context, Group(s).id, 1), 0);
    return p;
  }

  // Passes 0 to InstanceEnd, where the completed backups pass 1, and ignores the results, since
  // the test has made its checks by then.
  void Finish(Prepared& p) {
    ese.InstanceEnd(p.context, 0);
    ese.FreeInstanceInfo(p.count, p.instances);
    ese.End(p.context);
  }

  // A failure strikes a single use unless the test says otherwise. The other kinds stay in force
  // from their first use on, as a short read must to shape a whole file.
  static Fault Make(FaultKind kind) {
    Fault f;
    f.kind = kind;
    f.thereafter = kind != FaultKind::kFail;
    return f;
  }
};

// With use 3, five reads give two successes and then either one failure followed by successes, or
// three failures.
TEST_F(EseFaultsTest, ACallFailsAtItsNthUseOnlyOrFromThenOn) {
  for (bool thereafter : {false, true}) {
    Fault f = Make(FaultKind::kFail);
    f.call = "HrESEBackupReadFile";
    f.use = 3;
    f.thereafter = thereafter;
    f.code = 0xC7FF7777;
    Server s = WithFaults({f});
    Prepared p = SetUp1(s);
    void* file = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(ese.OpenFile(p.context, U16(kEdb).c_str(), 0x20000, 1, &file, &size), 0);
    std::vector<int32_t> results;
    uint8_t buffer[16];
    for (int i = 0; i < 5; ++i) {
      uint32_t read = 0;
      results.push_back(ese.ReadFile(p.context, file, buffer, sizeof buffer, &read));
    }
    int32_t code = static_cast<int32_t>(0xC7FF7777);
    std::vector<int32_t> expected = thereafter ? std::vector<int32_t>{0, 0, code, code, code}
                                               : std::vector<int32_t>{0, 0, code, 0, 0};
    EXPECT_EQ(results, expected) << thereafter;
    ese.CloseFile(p.context, file);  // the reads' lines are in the trace by the next call
    EXPECT_EQ(net.TraceLinesWith("EXCH1", "HrESEBackupReadFile(file=").size(), 5u);
    Finish(p);
    std::filesystem::remove_all(s.directory());
  }
}

// The second Prepare comes after the library was unloaded and loaded again. It still counts as use
// 2, so the count cannot live in the library's memory alone. The third Prepare succeeds again.
TEST_F(EseFaultsTest, UsesAreCountedAcrossConversationsAndLoads) {
  Fault f = Make(FaultKind::kFail);
  f.call = "HrESEBackupPrepare";
  f.use = 2;
  WithFaults({f});
  Prepared first = Prepare("EXCH1");
  ASSERT_EQ(first.hr, 0);
  ese.FreeInstanceInfo(first.count, first.instances);
  ese.End(first.context);
  library.Unload();
  ASSERT_TRUE(library.Load(SimNetwork::EseLibraryPath().string()));
  // The entry points bound before the unload are no longer valid, so they must be bound again.
  ASSERT_TRUE(ese.Bind(library));
  EXPECT_EQ(Prepare("EXCH1").hr, kInjected);
  Prepared third = Prepare("EXCH1");
  EXPECT_EQ(third.hr, 0);
  ese.FreeInstanceInfo(third.count, third.instances);
  ese.End(third.context);
}

TEST_F(EseFaultsTest, ShortReadsDeliverSmallerPieces) {
  Fault f = Make(FaultKind::kShortRead);
  f.call = "HrESEBackupReadFile";
  f.pieceSize = 1000;
  // The fault names one file: 65536 bytes arrive in pieces of at most 1000 with nothing lost,
  // while pub1.edb still comes in pieces of 16384.
  f.file = kEdb;
  Server s = WithFaults({f});
  Prepared p = SetUp1(s);
  std::vector<uint8_t> data;
  uint32_t largest = 0;
  ASSERT_EQ(ReadWhole(p.context, kEdb, 16384, &data, nullptr, &largest), 0);
  EXPECT_EQ(largest, 1000u);
  EXPECT_EQ(data, Expected(s, kEdb));
  largest = 0;
  ASSERT_EQ(ReadWhole(p.context, "D:\\Exchsrvr\\SG1\\pub1.edb", 16384, &data, nullptr, &largest),
            0);
  EXPECT_EQ(largest, 16384u);
  Finish(p);
}

TEST_F(EseFaultsTest, AFileDeliversMoreOrFewerBytesThanAnnounced) {
  for (int64_t delta : {-5, 7}) {
    Fault f = Make(FaultKind::kSizeMismatch);
    f.file = kEdb;
    f.delta = delta;
    Server s = WithFaults({f});
    Prepared p = SetUp1(s);
    std::vector<uint8_t> data;
    uint64_t announced = 0;
    ASSERT_EQ(ReadWhole(p.context, kEdb, 16384, &data, &announced), 0);
    EXPECT_EQ(announced, 65536u);
    // The announced size stays at 65536 while the reads deliver 65531 or 65543 bytes. No call
    // fails, so only a client that compares the two notices.
    EXPECT_EQ(static_cast<int64_t>(data.size()), 65536 + delta);
    Finish(p);
    std::filesystem::remove_all(s.directory());
  }
}

// Checks the result of Setup only, not how long it took.
TEST_F(EseFaultsTest, ASlowCallAnswersAsUsual) {
  Fault f = Make(FaultKind::kSlow);
  f.call = "HrESEBackupSetup";
  f.milliseconds = 20;
  Server s = WithFaults({f});
  Prepared p = SetUp1(s);
  Finish(p);
}

TEST_F(EseFaultsTest, APageChecksumErrorFailsTheReadOfThatPage) {
  Fault f = Make(FaultKind::kChecksum);
  f.file = kEdb;
  // Offset 12298 lies in the fourth 4096-byte page, bytes 12288 to 16383. The reads below take two
  // pages, then one, and the third read meets the damaged page.
  f.offset = 3 * 4096 + 10;
  Server s = WithFaults({f});
  Prepared p = SetUp1(s);
  void* file = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(ese.OpenFile(p.context, U16(kEdb).c_str(), 0x20000, 1, &file, &size), 0);
  std::vector<uint8_t> buffer(8192);
  uint32_t read = 0;
  EXPECT_EQ(ese.ReadFile(p.context, file, buffer.data(), 8192, &read), 0);
  EXPECT_EQ(ese.ReadFile(p.context, file, buffer.data(), 4096, &read), 0);
  EXPECT_EQ(ese.ReadFile(p.context, file, buffer.data(), 4096, &read), kChecksum);
  EXPECT_NE(ese.MessageTableLookup(static_cast<uint32_t>(kChecksum)), nullptr);
  ese.CloseFile(p.context, file);
  Finish(p);
}

TEST_F(EseFaultsTest, ADestinationListCanHaveOneEntryTooManyOrTooFew) {
  for (int64_t delta : {1, -1}) {
    Fault f = Make(FaultKind::kDestinations);
    f.database = "Mailbox Store (EXCH1)";
    f.delta = delta;
    Server s = WithFaults({f});
    std::string error;
    // The stores are dismounted first, because a restore of mounted databases is refused with
    // kStoresMounted.
    ASSERT_TRUE(SetMounted(s, false, "", &error));
    void* context = nullptr;
    ASSERT_EQ(ese.RestoreOpen(u"EXCH1", u"Microsoft Information Store", u"First Storage Group",
                              nullptr, &context),
              0);
    for (const auto& db : Group(s).databases) {
      EseGuid guid;
      std::memcpy(guid.bytes, db.guid.data(), 16);
      std::u16string sources = JoinMultiString({U16(db.files[0].path), U16(db.files[1].path)});
      char16_t* destinations = nullptr;
      ASSERT_EQ(
          ese.AddDatabase(context, U16(db.name).c_str(), guid, sources.c_str(), &destinations), 0);
      // Two source files normally give two destinations. The named database gets 3 or 1, and the
      // other databases keep 2, which shows that the fault is limited to one.
      size_t expected = db.name == f.database ? static_cast<size_t>(2 + delta) : 2u;
      EXPECT_EQ(SplitMultiString(destinations).size(), expected) << db.name << " " << delta;
    }
    ese.RestoreClose(context, 1);
    std::filesystem::remove_all(s.directory());
  }
}

// The injected code is returned although End has done its work: a second End finds the context
// ended, and the storage group is free for a new backup.
TEST_F(EseFaultsTest, AFailureSetOnTheEndStillEndsTheConversation) {
  Fault f = Make(FaultKind::kFail);
  f.call = "HrESEBackupEnd";
  f.code = 0xC7FF0999;
  Server s = WithFaults({f});
  Prepared p = SetUp1(s);
  EXPECT_EQ(ese.End(p.context), static_cast<int32_t>(0xC7FF0999));
  EXPECT_EQ(ese.End(p.context), kContextEnded);
  ese.FreeInstanceInfo(p.count, p.instances);
  Prepared again = SetUp1(s);  // the backup mark went with the end
  Finish(again);
}

}  // namespace
}  // namespace tarvex::sim::ese
