// Restores through EDBBCLI.DLL at its C interface; the test writes the files as the client
// does, at the places the locations list names.
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/testing/simulated_shares.h"
#include "simulator/content.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/testing/edb_library.h"
#include "simulator/logs.h"
#include "simulator/testing/sim_fixture.h"
#include "simulator/text.h"

namespace tarvex::sim::edb {
namespace {

using sim::testing::SimNetwork;
using ::testing::ElementsAre;
using testing::CallNames;
using testing::EdbLibrary;
using testing::Entries;
using testing::Entry;

namespace fs = std::filesystem;

// Both the component's name in the server description and the key of its record in the server's
// state.
const std::string kMdb = "Exchange MDB Database";
const std::string kDir = "C:\\exchsrvr\\MDBDATA";

// The path of the entry with `code` inside a locations list (what the client hands back).
const char16_t* PathIn(const char16_t* list, uint16_t code) {
  // Steps from entry to entry by length plus NUL until the empty entry. The answer skips the code
  // unit and points into the list itself, so it is valid until the list is freed.
  while (*list) {
    std::u16string_view entry(list);
    if (entry[0] == code) return list + 1;
    list += entry.size() + 1;
  }
  return nullptr;
}

// One run of the client's part. The defaults describe a restore that passes its check, so a test
// sets just the fields that make its case differ.
struct Restore {
  bool registerIt = true;
  const char16_t* logPath = nullptr;  // instead of the list's 130 entry
  uint32_t lowLog = 1, highLog = 3;
  std::vector<EdbRestoreMapEntry> map;
  int32_t outcome = 0;          // told through HrRestoreRegisterComplete
  std::function<void()> spoil;  // runs after the files are written
};

// Each test gets its own network with one server whose files have been wiped. The order of the
// members matters: Stage, which initialises `server`, uses `net`, so `net` has to be declared
// first.
class EdbRestoreTest : public ::testing::Test {
 protected:
  SimNetwork net{"OLD55"};
  Server server = Stage();
  EdbLibrary edb = EdbLibrary::Built();

  void SetUp() override { ASSERT_NE(edb.RestorePrepare, nullptr); }

  Server Stage() {
    net.CreateSmall55("OLD55");
    // With the store stopped, HrRestorePrepareW holds no files and WriteFiles can write them. The
    // edit comes before Open, so the opened server has the new description.
    net.Edit("OLD55", [](ServerDescription& d) { d.storeRunning = false; });
    Server s = net.Open("OLD55");
    std::string error;
    EXPECT_TRUE(WipeServer(s, &error)) << error;
    return s;
  }
  const Component& Mdb() const { return *server.description().FindComponent(kMdb); }
  fs::path Host(const std::string& drivePath) const {
    fs::path host;
    EXPECT_TRUE(server.HostPath(drivePath, &host)) << drivePath;
    return host;
  }
  // Writes the MDB's database files and logs 1..3 as a restoring client does.
  void WriteFiles() {
    // Size and content both come from the description. The end of a restore looks at the sizes;
    // CheckServer in the first test compares the server further, which is why the content keys
    // must be the right ones.
    const ServerDescription& d = server.description();
    std::string error;
    for (const auto& f : Mdb().files) {
      ASSERT_TRUE(WriteContentFile(Host(f.RestorePlace()),
                                   ContentKey(d.contentSeed, DatabaseFileIdentity(f.path)), f.size,
                                   &error));
    }
    // The same range as the defaults lowLog and highLog of Restore; a test that announces log 4
    // relies on its not being written here.
    for (uint32_t g = 1; g <= 3; ++g) {
      ASSERT_TRUE(WriteContentFile(Host(LogPath(Mdb().logs, g)), LogContentKey(d, Mdb().logs, g),
                                   Mdb().logs.size, &error));
    }
  }
  // Plays a whole restore and answers the code of HrRestoreEnd, or that of HrRestorePrepareW if
  // the restore could not start. The calls between them are expected to succeed, so a test of a
  // failing registration has to make its calls itself.
  int32_t Run(const Restore& r) {
    void* context = nullptr;
    int32_t hr = edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &context);
    if (hr < 0) return hr;
    char16_t* locations = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(edb.GetLocations(context, &locations, &size), 0);
    WriteFiles();
    // The files are examined in HrRestoreEnd and not at registration, so damage done here is what
    // the check finds.
    if (r.spoil) r.spoil();
    if (r.registerIt) {
      // PathIn points into the locations list, so the registration must come before the list is
      // freed. An empty map goes as a null pointer with count 0, which the library accepts.
      EXPECT_EQ(edb.Register(
                    context, PathIn(locations, 131), r.logPath ? r.logPath : PathIn(locations, 130),
                    r.map.empty() ? nullptr : const_cast<EdbRestoreMapEntry*>(r.map.data()),
                    static_cast<int32_t>(r.map.size()), u"\\exchsrvr\\MDBDATA", r.lowLog,
                    r.highLog),
                0);
    }
    EXPECT_EQ(edb.Free(locations), 0);  // handed back before the end, as the client does
    EXPECT_EQ(edb.RegisterComplete(context, r.outcome), 0);
    return edb.RestoreEnd(context);
  }
  // Reads the state anew at each call, so it shows what the last library call left there.
  nlohmann::json Record() { return net.State("OLD55")["edbRestores"][kMdb]; }
};

TEST_F(EdbRestoreTest, ARestoreNamesItsLocationsRegistersAndPassesItsCheck) {
  void* context = nullptr;
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &context), 0);
  char16_t* locations = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(edb.GetLocations(context, &locations, &size), 0);
  EXPECT_THAT(Entries(locations),
              ElementsAre(Entry{130, kDir}, Entry{131, kDir}, Entry{0x01, kDir + "\\PRIV.EDB"},
                          Entry{0x02, kDir + "\\PUB.EDB"}));
  // Units per entry are code, path and NUL: 1 + 19 + 1 = 21 for each directory, 30 for PRIV.EDB
  // and 29 for PUB.EDB. The closing unit makes 102, at 2 bytes each 204.
  EXPECT_EQ(size, 2u * (21 + 21 + 30 + 29 + 1));
  WriteFiles();
  ASSERT_EQ(edb.Register(context, PathIn(locations, 131), PathIn(locations, 130), nullptr, 0,
                         u"\\exchsrvr\\MDBDATA", 1, 3),
            0);
  // Overwrites the whole list, size / 2 units, before it is freed. Had the library kept pointers
  // into it, the paths in the record and the check at the end would come out wrong.
  std::fill(locations, locations + size / 2, u'X');  // the library keeps copies
  ASSERT_EQ(edb.Free(locations), 0);
  ASSERT_EQ(edb.RegisterComplete(context, 0), 0);
  ASSERT_EQ(edb.RestoreEnd(context), 0);

  nlohmann::json record = Record();
  EXPECT_EQ(record["registered"]["checkpointPath"], kDir);
  EXPECT_EQ(record["registered"]["logPath"], kDir);
  EXPECT_EQ(record["registered"]["backupLogPath"], "\\exchsrvr\\MDBDATA");
  EXPECT_EQ(record["registered"]["map"], nlohmann::json::array());
  EXPECT_EQ(record["registered"]["lowLog"], 1);
  EXPECT_EQ(record["registered"]["highLog"], 3);
  EXPECT_EQ(record["completeResult"], "0x00000000");
  EXPECT_EQ(record["endResult"], "0x00000000");
  EXPECT_EQ(record["checked"], true);
  // CheckServer covers the whole server, and the wiped DS database is not restored here, so
  // differences are allowed as long as they concern DSADATA.
  for (const auto& difference : CheckServer(server).differences) {
    EXPECT_THAT(difference, ::testing::HasSubstr("DSADATA")) << "only the DS was not restored";
  }
  // Fixes the order of the calls too: BackupFree comes between the registration and its
  // completion, as a client frees the list early.
  EXPECT_THAT(CallNames(net.TraceLines("OLD55")),
              ElementsAre("HrRestorePrepareW", "HrRestoreGetDatabaseLocationsW",
                          "HrRestoreRegisterW", "BackupFree", "HrRestoreRegisterComplete",
                          "HrRestoreEnd"));
  EXPECT_EQ(
      net.TraceLinesWith("OLD55",
                         "HrRestoreRegisterW(checkpointPath=\"" + kDir + "\", logPath=\"" + kDir +
                             "\", map=[], mapCount=0, backupLogPath=\"\\exchsrvr\\MDBDATA\", "
                             "lowLog=1, highLog=3) = 0x00000000")
          .size(),
      1u);
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrRestoreEnd() = 0x00000000 checked=\"yes\"").size(), 1u);
}

// Each case spoils one thing in an otherwise good restore and expects exactly one problem. The
// cases share a server: each run ends its restore and the next writes all files again, so no
// damage carries over.
TEST_F(EdbRestoreTest, TheEndFindsWhatIsMissingOrWrong) {
  struct Case {
    const char* what;
    Restore restore;
    int32_t expected;
    std::string problem;
  };
  std::vector<Case> cases;
  cases.push_back({"no registration", {}, kNotRegistered, "HrRestoreRegisterW was not called"});
  cases.back().restore.registerIt = false;
  cases.push_back({"a missing database file", {}, kRestoreIncomplete, kDir + "\\PUB.EDB: missing"});
  cases.back().restore.spoil = [&] { fs::remove(Host(kDir + "\\PUB.EDB")); };
  cases.push_back(
      {"a short log", {}, kRestoreIncomplete, kDir + "\\EDB00002.LOG: size 100 instead of 32768"});
  cases.back().restore.spoil = [&] { fs::resize_file(Host(kDir + "\\EDB00002.LOG"), 100); };
  cases.push_back(
      {"a log announced and not there", {}, kRestoreIncomplete, kDir + "\\EDB00004.LOG: missing"});
  // WriteFiles stops at log 3, so the range 1 to 4 leaves EDB00004.LOG as the one missing file.
  cases.back().restore.highLog = 4;
  cases.push_back({"another log path",
                   {},
                   kRegistrationMismatch,
                   "log path \"C:\\elsewhere\" instead of \"" + kDir + "\""});
  // The paths are compared before any file is looked at, so the logs absent from C:\elsewhere add
  // no problems of their own.
  cases.back().restore.logPath = u"C:\\elsewhere";
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.restore), c.expected) << c.what;
    nlohmann::json record = Record();
    EXPECT_EQ(record["endResult"], HexCode(static_cast<uint32_t>(c.expected))) << c.what;
    EXPECT_EQ(record["problems"], nlohmann::json::array({c.problem})) << c.what;
  }
  // Counts one line over all cases: the trace keeps the lines of every run, and just the missing
  // PUB.EDB gives this text.
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrRestoreEnd() = 0xC7FE0032 checked=\"yes\" problems=[\"" +
                                            kDir + "\\PUB.EDB: missing\"]")
                .size(),
            1u);
}

TEST_F(EdbRestoreTest, ARestoreTheClientReportsAsFailedIsDroppedUnchecked) {
  Restore r;
  // Without a registration a check would answer kNotRegistered, so the 0 below proves that none
  // was made.
  r.registerIt = false;
  r.outcome = static_cast<int32_t>(0x80070020);
  EXPECT_EQ(Run(r), 0);
  EXPECT_EQ(Record()["checked"], false);
  EXPECT_EQ(Record()["completeResult"], "0x80070020");
  EXPECT_EQ(net.TraceLinesWith("OLD55", "HrRestoreRegisterComplete(result=0x80070020) = 0x00000000")
                .size(),
            1u);
}

TEST_F(EdbRestoreTest, AFileWithBit40NeedsItsRestoreMapEntry) {
  // 0x41 is 0x01 with bit 0x40 set, which makes the check ask for a map entry for PRIV.EDB. The
  // server is opened again so that the fixture works from the changed description.
  net.Edit("OLD55", [](ServerDescription& d) { d.components[0].files[0].typeCode = 0x41; });
  server = net.Open("OLD55");
  EXPECT_EQ(Run({}), kRegistrationMismatch);
  // The missing entry comes first; the count, 0 entries instead of 1, is reported after it.
  EXPECT_EQ(Record()["problems"][0], "restore map lacks " + kDir + "\\PRIV.EDB");
  Restore r;
  // The map holds bare pointers to these strings, so they have to live until Run returns.
  std::u16string stored = u"D:\\old\\PRIV.EDB", restored = sim::testing::U16(kDir + "\\PRIV.EDB");
  r.map.push_back({stored.c_str(), restored.c_str()});
  EXPECT_EQ(Run(r), 0);
  EXPECT_EQ(Record()["registered"]["map"][0]["restoredName"], kDir + "\\PRIV.EDB");
  EXPECT_EQ(net.TraceLinesWith(
                   "OLD55", "map=[\"D:\\old\\PRIV.EDB\" -> \"" + kDir + "\\PRIV.EDB\"], mapCount=1")
                .size(),
            1u);
}

TEST_F(EdbRestoreTest, WhileTheStoreRunsItsDatabaseFilesCannotBeOpened) {
  TARVEX_NEEDS_SIMULATED_SHARES();
  net.Edit("OLD55", [](ServerDescription& d) { d.storeRunning = true; });
  void* context = nullptr;
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &context), 0);
  // The file closes when the lambda returns, so a successful open does not itself block a later
  // one.
  auto open = [](const char16_t* path) {
    std::unique_ptr<File> file;
    return Os::Default().CreateFile(path, win32::kGenericWrite, 0, win32::kCreateAlways,
                                    win32::kFileFlagSequentialScan, &file);
  };
  EXPECT_EQ(open(u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB"), win32::kSharingViolation);
  // The same directory reached through the server's share: the hold has to work for both spellings
  // of the path.
  EXPECT_EQ(open(u"\\\\OLD55\\C$\\exchsrvr\\MDBDATA\\PUB.EDB"), win32::kSharingViolation);
  EXPECT_EQ(open(u"C:\\exchsrvr\\MDBDATA\\EDB00001.LOG"), win32::kSuccess);  // logs are not held
  EXPECT_EQ(net.TraceLinesWith("OLD55", "held=2").size(), 1u);
  // Nothing was written in this test; reporting a failure skips the check, so the end can answer 0
  // and release the files.
  EXPECT_EQ(edb.RegisterComplete(context, static_cast<int32_t>(0x80070020)), 0);
  EXPECT_EQ(edb.RestoreEnd(context), 0);
  EXPECT_EQ(open(u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB"), win32::kSuccess);
}

// The mark is kept per component: a second restore of the same database is refused while one of
// another database may run beside it.
TEST_F(EdbRestoreTest, ASecondRestoreOfAComponentWaitsForTheFirstToEnd) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &first), 0);
  EXPECT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &second), kRestoreInProgress);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange DS Database", &second), 0);
  // HrRestoreRegisterComplete was not called, which counts as success, so the check runs and finds
  // no registration.
  EXPECT_EQ(edb.RestoreEnd(second), kNotRegistered);
  EXPECT_EQ(edb.RestoreEnd(first), kNotRegistered);
  EXPECT_EQ(edb.RestoreEnd(first), kContextEnded);
  // An end that answered an error has still given up the mark, so a full restore can start.
  EXPECT_EQ(Run({}), 0);
}

TEST_F(EdbRestoreTest, AFaultOnRegistrationIsAnsweredAndNothingIsRecorded) {
  net.Edit("OLD55", [](ServerDescription& d) {
    Fault f;
    f.call = "HrRestoreRegisterW";
    f.code = 0xC7FE0303;
    d.faults = {f};
  });
  void* context = nullptr;
  ASSERT_EQ(edb.RestorePrepare(u"OLD55", u"Exchange MDB Database", &context), 0);
  EXPECT_EQ(edb.Register(context, nullptr, nullptr, nullptr, 0, nullptr, 0xFFFFFFFF, 0),
            static_cast<int32_t>(0xC7FE0303));
  // The set failure no longer answers this second call; it reaches the library's own test of the
  // count, and -1 is refused.
  EXPECT_EQ(edb.Register(context, nullptr, nullptr, nullptr, -1, nullptr, 0xFFFFFFFF, 0),
            kInvalidParameter);
  EXPECT_FALSE(Record().contains("registered"));
  EXPECT_EQ(net.TraceLinesWith("OLD55", "CLIENT-FAULT bad argument: HrRestoreRegisterW").size(),
            1u);
  // With a failure reported, the end answers 0 although no registration was kept.
  EXPECT_EQ(edb.RegisterComplete(context, static_cast<int32_t>(0xC7FE0303)), 0);
  EXPECT_EQ(edb.RestoreEnd(context), 0);
}

}  // namespace
}  // namespace tarvex::sim::edb
