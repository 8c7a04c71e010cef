/*
 * Runs the server functions against small servers that SimNetwork creates as real files. Most
 * tests damage files or change the description or state, then read the outcome from CheckServer.
 * Where they index `differences`, they depend on its order: database files, then logs, then patch
 * files.
 */
#include "simulator/server_tools.h"

#include <fstream>

#include <gtest/gtest.h>

#include "simulator/content.h"
#include "simulator/logs.h"
#include "simulator/state.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::sim {
namespace {

namespace fs = std::filesystem;
using testing::SimNetwork;

// A path that does not resolve fails the test but does not stop it; the caller then gets an empty
// path.
fs::path Host(const Server& server, const std::string& drivePath) {
  fs::path host;
  EXPECT_TRUE(server.HostPath(drivePath, &host)) << drivePath;
  return host;
}

TEST(ServerTools, AFreshServerChecksClean) {
  SimNetwork net;
  Server s = net.CreateSmall2000("EXCH1");
  CheckReport report = CheckServer(s);
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(report.ok()) << report.differences.front();
  // 2 databases x 2 files + 3 logs.
  EXPECT_EQ(report.filesChecked, 7u);
  // The current log is not among the 7 files checked, so its presence is tested separately.
  const auto& g = s.description().services[0].storageGroups[0];
  EXPECT_TRUE(fs::exists(Host(s, CurrentLogPath(g.logs))));
  EXPECT_EQ(Host(s, g.databases[0].files[0].path),
            net.root() / "EXCH1" / "D$" / "Exchsrvr" / "SG1" / "priv1.edb");
}

TEST(ServerTools, ServersAreFoundWithoutRegardToCase) {
  SimNetwork net;
  net.CreateSmall2000("Exch1");
  Server s;
  std::string detail;
  // The literal is \\EXCH1 once escapes are read. It must find the directory "Exch1", whose
  // spelling the server then reports as its name.
  EXPECT_EQ(Server::Open(u"\\\\EXCH1", &s, &detail), ServerError::kNone) << detail;
  EXPECT_EQ(s.name(), "Exch1");
  EXPECT_EQ(Server::Open(u"NOSUCH", &s, &detail), ServerError::kNoServer);
  // A directory without a description is found, so the error differs from that of a missing
  // server.
  fs::create_directory(net.root() / "EMPTY");
  EXPECT_EQ(Server::Open(u"empty", &s, &detail), ServerError::kBadDescription);
}

TEST(ServerTools, CheckReportsEveryDifference) {
  SimNetwork net;
  Server s = net.CreateSmall2000("EXCH1");
  const auto& g = s.description().services[0].storageGroups[0];
  fs::remove(Host(s, g.databases[0].files[1].path));
  fs::resize_file(Host(s, LogPath(g.logs, 2)), 10);
  {
    std::fstream f(Host(s, g.databases[1].files[0].path),
                   std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites bytes 100 and 101 without changing the size, so only a comparison of content can
    // notice it.
    f.seekp(100);
    f.put('\0');
    f.put('\0');
  }
  CheckReport report = CheckServer(s);
  ASSERT_EQ(report.differences.size(), 3u);
  EXPECT_NE(report.differences[0].find("priv1.stm: missing"), std::string::npos);
  // "byte 10" is a prefix that fits both 100 and 101: if the generated content already has a zero
  // at 100, the first difference is at 101.
  EXPECT_NE(report.differences[1].find("pub1.edb: content differs from byte 10"), std::string::npos)
      << report.differences[1];
  EXPECT_NE(report.differences[2].find("E0000002.log: size 10 instead of 32768"),
            std::string::npos);
}

TEST(ServerTools, AddedLogsAreCheckedAndTruncatedOnesStillExpected) {
  SimNetwork net;
  Server s = net.CreateSmall2000("EXCH1");
  std::string error;
  ASSERT_TRUE(AddLogs(s, 2, "", &error)) << error;
  const auto& g = s.description().services[0].storageGroups[0];
  std::string key = StorageGroupLogKey(g.id);
  LogSeriesState st = ReadLogSeries(net.State("EXCH1"), key);
  // Three logs from creation plus the two added.
  EXPECT_EQ(st.last, 5u);
  EXPECT_EQ(ClosedLogsOnDisk(s, g.logs, st), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(TruncateLogs(s, g.logs, key, {1, 2}, &error)) << error;
  st = ReadLogSeries(net.State("EXCH1"), key);
  EXPECT_EQ(st.truncatedThrough, 2u);
  EXPECT_EQ(ClosedLogsOnDisk(s, g.logs, st), (std::vector<uint32_t>{3, 4, 5}));
  CheckReport report = CheckServer(s);
  // Logs 1 and 2 are gone from disk but stay in the range that CheckServer walks, so each is one
  // difference.
  EXPECT_EQ(report.differences.size(), 2u);
  EXPECT_FALSE(AddLogs(s, 1, "No Such Group", &error));
}

TEST(ServerTools, WipeRemovesFilesKeepsDirectoriesAndIsRefusedWhileRunning) {
  SimNetwork net;
  Server s = net.CreateSmall2000("EXCH1");
  std::string error;
  // The fixture's server starts with its stores mounted, so the first wipe must be refused.
  EXPECT_FALSE(WipeServer(s, &error));
  EXPECT_NE(error.find("mounted"), std::string::npos);
  ASSERT_TRUE(SetMounted(s, false, "", &error)) << error;
  ASSERT_TRUE(WipeServer(s, &error)) << error;
  CheckReport report = CheckServer(s);
  // The wipe leaves the state alone, so logs 1 to 3 are still expected and each file checked is
  // reported missing.
  EXPECT_EQ(report.differences.size(), report.filesChecked);
  const auto& g = s.description().services[0].storageGroups[0];
  EXPECT_TRUE(fs::is_directory(Host(s, g.logs.directory)));
  EXPECT_FALSE(fs::exists(Host(s, CurrentLogPath(g.logs))));
  EXPECT_TRUE(fs::exists(s.directory() / "server.json"));

  Server old = net.CreateSmall55("OLD55");
  EXPECT_FALSE(WipeServer(old, &error));
  EXPECT_NE(error.find("store service"), std::string::npos);
  ASSERT_TRUE(SetStoreRunning(old, false, &error));
  ASSERT_TRUE(WipeServer(old, &error)) << error;
  EXPECT_FALSE(CheckServer(old).ok());
}

TEST(ServerTools, DatabasesAreCheckedAtTheirRestorePlace) {
  SimNetwork net;
  CreateOptions o;
  o.name = "EXCH1";
  o.databaseSize = 5000;
  o.streamingSize = 0;
  ServerDescription d = MakeDescription(o);
  // Set before creation, yet CreateServer still writes the file at its original path on D. The
  // restore place therefore stays empty, which gives the single difference.
  d.services[0].storageGroups[0].databases[0].files[0].restorePath = "E:\\moved\\priv1.edb";
  Server s = net.Create(d, 1);
  CheckReport report = CheckServer(s);
  ASSERT_EQ(report.differences.size(), 1u);
  EXPECT_NE(report.differences[0].find("(at E:\\moved\\priv1.edb): missing"), std::string::npos);
  // No file lies on E; the directory exists because DriveLetters counts restore paths too.
  EXPECT_TRUE(fs::is_directory(s.directory() / "E$"));
}

// A full backup holds a patch file per database besides the databases and the logs; a restore
// writes it beside the logs, and check compares it there as any other file of the backup.
TEST(ServerTools, ThePatchFilesOfTheLastFullBackupAreCheckedInTheRestoreLogPath) {
  SimNetwork net;
  Server s = net.CreateSmall2000("EXCH1");
  const auto& g = s.description().services[0].storageGroups[0];
  const std::string patch = PatchFilePath(g.databases[0]);  // D:\Exchsrvr\SG1\priv1.pat
  const std::string restored = g.RestoreLogPath() + "\\priv1.pat";
  // Appends a backup record straight to the state, so no backup has to run. An ASSERT that fails
  // in here leaves only the lambda, not the test.
  auto record = [&](uint32_t type, bool succeeded, const std::vector<std::string>& patches) {
    ASSERT_TRUE(StateStore(s.directory()).Update([&](nlohmann::json& state) {
      state["ese"]["backups"].push_back({{"storageGroup", g.id},
                                         {"type", type},
                                         {"succeeded", succeeded},
                                         {"patchFiles", patches}});
    }));
  };
  const uint32_t before = CheckServer(s).filesChecked;
  // The successful full backup is recorded first, so the search from the newest record has to pass
  // over the two later ones. If it stopped at either, their empty lists would leave the count at
  // `before`.
  record(1, true, {patch});
  record(1, false, {});  // a failed backup and a logs-only one change nothing
  record(2, true, {});
  CheckReport report = CheckServer(s);
  EXPECT_EQ(report.filesChecked, before + 1);
  ASSERT_EQ(report.differences.size(), 1u);
  // The line names the path recorded by the backup first, then the place where the file was looked
  // for.
  EXPECT_EQ(report.differences[0], patch + " (at " + restored + "): missing");

  std::string error;
  const fs::path host = Host(s, restored);
  // Written at the restored place but keyed by the original path, as CheckServer expects.
  ASSERT_TRUE(WriteContentFile(host,
                               ContentKey(s.description().contentSeed, PatchFileIdentity(patch)),
                               kPatchFileSize, &error))
      << error;
  EXPECT_TRUE(CheckServer(s).ok());
  fs::resize_file(host, 0);  // what a restore of a stream with the size shrunk left
  report = CheckServer(s);
  ASSERT_EQ(report.differences.size(), 1u);
  EXPECT_NE(report.differences[0].find("size 0 instead of 8192"), std::string::npos)
      << report.differences[0];
}

TEST(ServerTools, DescribeNamesTheServersParts) {
  SimNetwork net;
  std::string text = DescribeServer(net.CreateSmall2000("EXCH1"));
  EXPECT_NE(text.find("First Storage Group"), std::string::npos);
  EXPECT_NE(text.find("Mailbox Store (EXCH1)"), std::string::npos);
  // The range covers the closed logs only; the current log is not part of it.
  EXPECT_NE(text.find("generations 1..3"), std::string::npos);
  std::string old = DescribeServer(net.CreateSmall55("OLD55"));
  EXPECT_NE(old.find("Exchange DS Database"), std::string::npos);
  EXPECT_NE(old.find("location 130"), std::string::npos);
}

}  // namespace
}  // namespace tarvex::sim
