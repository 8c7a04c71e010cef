// What EDBBCLI.DLL records of a client that breaks the rules: lists freed twice or never, a
// pointer it never handed out, a file left open.
#include <filesystem>

#include <gtest/gtest.h>

#include "simulator/edb/edb_codes.h"
#include "simulator/edb/testing/edb_library.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::sim::edb {
namespace {

using sim::testing::SimNetwork;
using testing::EdbLibrary;

const char16_t kPriv[] = u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB";
const char16_t kPub[] = u"C:\\exchsrvr\\MDBDATA\\PUB.EDB";

class EdbClientFaultsTest : public ::testing::Test {
 protected:
  SimNetwork net{"OLD55"};
  Server server = net.CreateSmall55("OLD55");
  EdbLibrary edb = EdbLibrary::Built();
  void* context = nullptr;

  // Each test starts with a prepared full backup and has to end it itself, since the fixture has
  // no TearDown.
  void SetUp() override {
    ASSERT_NE(edb.Prepare, nullptr);
    ASSERT_EQ(edb.Prepare(u"OLD55", u"Exchange MDB Database", 0, 1, &context), 0);
  }
  // Counts the fault lines containing the text, so an empty text counts every client fault traced
  // for the server.
  size_t Faults(const std::string& text) {
    return net.TraceLinesWith("OLD55", "CLIENT-FAULT " + text).size();
  }
};

TEST_F(EdbClientFaultsTest, ADoubleFreeAndAForeignPointerAreTracedAndFreeNothing) {
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(edb.Free(list), kInvalidParameter);
  char16_t foreign[4] = {};
  EXPECT_EQ(edb.Free(foreign), kInvalidParameter);
  // Freeing null is accepted and adds to neither fault count below.
  EXPECT_EQ(edb.Free(nullptr), 0);
  EXPECT_EQ(edb.End(context), 0);
  EXPECT_EQ(Faults("double free: BackupFree"), 1u);
  EXPECT_EQ(Faults("free of a foreign pointer: BackupFree"), 1u);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "BackupFree(list=").size(), 3u);
}

TEST_F(EdbClientFaultsTest, ListsStillHeldAtTheLastUnloadAreReported) {
  char16_t* names = nullptr;
  char16_t* logs = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &names, nullptr), 0);
  // This list is deliberately never freed, and neither are the restore locations below. The names
  // are freed, so exactly two lists are left to report.
  ASSERT_EQ(edb.GetBackupLogs(context, &logs, nullptr), 0);
  EXPECT_EQ(edb.Free(names), 0);
  EXPECT_EQ(edb.End(context), 0);
  void* restore = nullptr;
  char16_t* locations = nullptr;
  net.Edit("OLD55", [](ServerDescription& d) { d.storeRunning = false; });
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange DS Database", &restore), 0);
  ASSERT_EQ(edb.GetLocations(restore, &locations, nullptr), 0);
  // The restore is reported as failed with an error code, and it then ends with 0 although nothing
  // was registered.
  EXPECT_EQ(edb.RegisterComplete(restore, static_cast<int32_t>(0x80004005)), 0);
  EXPECT_EQ(edb.RestoreEnd(restore), 0);

  // A second load keeps the library in the process after the first handle is released. The report
  // is due only when the last handle goes, so the count is checked after each release: 0, then 2.
  EdbLibrary second = EdbLibrary::Built();
  edb.module.reset();
  EXPECT_EQ(Faults("not freed at unload"), 0u) << "not the last unload";
  second.module.reset();
  EXPECT_EQ(Faults("not freed at unload: backup log list from HrBackupGetBackupLogsW"), 1u);
  EXPECT_EQ(
      Faults("not freed at unload: database locations list from HrRestoreGetDatabaseLocationsW"),
      1u);
  EXPECT_EQ(Faults("not freed at unload"), 2u);
}

TEST_F(EdbClientFaultsTest, AFileLeftOpenIsTracedWhenTheNextOpensOrTheBackupEnds) {
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
  uint64_t size = 0;
  uint8_t buffer[64];
  uint32_t delivered = 0;
  ASSERT_EQ(edb.OpenFile(context, kPriv, 65536, &size), 0);
  ASSERT_EQ(edb.Read(context, buffer, sizeof buffer, &delivered), 0);
  // The open succeeds although PRIV.EDB was not closed: the fault is recorded, not answered, and
  // the new file takes the place of the old one.
  ASSERT_EQ(edb.OpenFile(context, kPub, 65536, &size), 0);
  // The end comes from the thread that made the other calls, so it is no abort and the open
  // PUB.EDB is reported.
  EXPECT_EQ(edb.End(context), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(
      Faults(
          "file still open: C:\\exchsrvr\\MDBDATA\\PRIV.EDB when C:\\exchsrvr\\MDBDATA\\PUB.EDB was opened"),
      1u);
  EXPECT_EQ(Faults("file still open: C:\\exchsrvr\\MDBDATA\\PUB.EDB when the backup ended"), 1u);
}

TEST_F(EdbClientFaultsTest, AnEmptyFileNeedsNoClose) {
  std::filesystem::path host;
  ASSERT_TRUE(server.HostPath("C:\\exchsrvr\\MDBDATA\\PRIV.EDB", &host));
  std::filesystem::resize_file(host, 0);
  char16_t* list = nullptr;
  ASSERT_EQ(edb.GetDatabaseNames(context, &list, nullptr), 0);
  // Starts at 1 so that the zero checked below must have been written by the call.
  uint64_t size = 1;
  ASSERT_EQ(edb.OpenFile(context, kPriv, 65536, &size), 0);
  EXPECT_EQ(size, 0u);
  // PRIV.EDB was announced with size 0 and needs no close, neither before another open nor before
  // the end. PUB.EDB has content, so it is closed properly to keep the fault count at zero.
  ASSERT_EQ(edb.OpenFile(context, kPub, 65536, &size), 0);
  ASSERT_EQ(edb.Close(context), 0);
  ASSERT_EQ(edb.OpenFile(context, kPriv, 65536, &size), 0);
  EXPECT_EQ(edb.End(context), 0);
  EXPECT_EQ(edb.Free(list), 0);
  EXPECT_EQ(Faults(""), 0u);
}

}  // namespace
}  // namespace tarvex::sim::edb
