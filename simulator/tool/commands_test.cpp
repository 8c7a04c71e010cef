/*
 * Checks the tool's commands by their exit status, their printed text and the servers they leave
 * on disk. ToolTest::Tool runs a command in process against the network root of the fixture's
 * SimNetwork and captures both streams; the tests then look at the result with further commands or
 * by opening the server through that network. The last test starts the built program through the
 * system's shell instead, to cover main and the real exit status.
 */
#include "simulator/tool/commands.h"

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "simulator/state.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::sim::tool {
namespace {

using testing::SimNetwork;

// The streams are kept apart because requested help belongs on one and complaints on the other.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// googletest builds a new fixture for each test, so every test has its own network object and can
// create EXCH1 again.
class ToolTest : public ::testing::Test {
 protected:
  Result Tool(std::vector<std::string> args) {
    // --root goes in front of the command name, the place where Run accepts it.
    args.insert(args.begin(), {"--root", net.root().string()});
    std::ostringstream out, err;
    int status = tool::Run(args, out, err);
    return {status, out.str(), err.str()};
  }
  SimNetwork net;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Both ways to ask for help must print the same text, and it must name the command.
TEST_F(ToolTest, EveryCommandHasHelp) {
  for (const char* command :
       {"create", "describe", "set-state", "add-logs", "wipe", "check", "fault"}) {
    Result r = Tool({command, "--help"});
    EXPECT_EQ(r.status, kOk) << command;
    EXPECT_TRUE(Contains(r.out, std::string("Usage: tarvex-sim ") + command)) << r.out;
    EXPECT_EQ(Tool({"help", command}).out, r.out);
  }
  Result overview = Tool({"--help"});
  EXPECT_EQ(overview.status, kOk);
  EXPECT_TRUE(Contains(overview.out, "add-logs SERVER N"));
}

// No server X is made here. The set-state and fault cases expect kUsage, so they also hold the
// handlers to checking their words before they open the server, which would give kFailed.
TEST_F(ToolTest, WrongUsageExitsWithTwoAndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"frobnicate"}, "no command frobnicate"},
           {{"create"}, "wrong number of arguments"},
           {{"create", "X", "--db-size", "12Q"}, "bad size for --db-size"},
           {{"create", "X", "--kind", "2003"}, "--kind is 2000 or 55"},
           {{"create", "X", "--colour"}, "unknown option --colour"},
           {{"set-state", "X"}, "say one of"},
           {{"fault", "X", "add"}, "one JSON fault"},
       }) {
    Result r = Tool(c.args);
    EXPECT_EQ(r.status, kUsage) << c.args[0];
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
}

TEST_F(ToolTest, CreateDescribeAndCheckAnExchange2000Server) {
  Result created = Tool({"create", "EXCH1", "--services", "2", "--storage-groups", "2",
                         "--databases", "2", "--db-size", "64K", "--stm-size", "8K", "--logs", "2",
                         "--log-size", "4K", "--seed", "99"});
  ASSERT_EQ(created.status, kOk) << created.err;
  // 2 services * 2 groups * 2 databases make 8 databases, each with an .edb and an .stm file.
  EXPECT_TRUE(Contains(created.out, "16 database files"));
  // The name is given in another case than at creation and must still find the server.
  Result described = Tool({"describe", "exch1"});
  EXPECT_EQ(described.status, kOk);
  EXPECT_TRUE(Contains(described.out, "Second Storage Group"));
  EXPECT_TRUE(Contains(described.out, "Microsoft Information Store 2"));
  EXPECT_TRUE(Contains(described.out, "content seed 99"));
  Result json = Tool({"describe", "EXCH1", "--json"});
  auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["description"]["services"].size(), 2u);
  // One log series for each storage group: 2 services * 2 groups.
  EXPECT_EQ(j["state"]["logs"].size(), 4u);
  Result checked = Tool({"check", "EXCH1"});
  EXPECT_EQ(checked.status, kOk);
  // The 16 database files and 4 series of 2 logs each.
  EXPECT_TRUE(Contains(checked.out, "24 files checked, 0 differences")) << checked.out;
  // A second create is well-formed but refused, hence kFailed and not kUsage.
  EXPECT_EQ(Tool({"create", "EXCH1"}).status, kFailed);
}

TEST_F(ToolTest, StagingARestoreWipesAfterTheStoresStop) {
  ASSERT_EQ(
      Tool({"create", "EXCH1", "--db-size", "8K", "--stm-size", "0", "--log-size", "1K"}).status,
      kOk);
  // A server is created with its stores mounted unless told otherwise, so the first wipe must be
  // refused.
  Result refused = Tool({"wipe", "EXCH1"});
  EXPECT_EQ(refused.status, kFailed);
  EXPECT_TRUE(Contains(refused.err, "mounted"));
  ASSERT_EQ(
      Tool({"set-state", "EXCH1", "--dismount", "--storage-group", "First Storage Group"}).status,
      kOk);
  ASSERT_EQ(Tool({"wipe", "EXCH1"}).status, kOk);
  Result checked = Tool({"check", "EXCH1"});
  EXPECT_EQ(checked.status, kFailed);
  EXPECT_TRUE(Contains(checked.out, "DIFFERS D:\\Exchsrvr\\SG1\\priv1.edb: missing"));
  // One .edb file, no .stm file because of the size 0, and the 3 logs made by default; after the
  // wipe all four are missing.
  EXPECT_TRUE(Contains(checked.out, "4 files checked, 4 differences")) << checked.out;

  ASSERT_EQ(Tool({"create", "OLD55", "--kind", "55", "--db-size", "8K", "--log-size", "1K"}).status,
            kOk);
  EXPECT_EQ(Tool({"wipe", "OLD55"}).status, kFailed);
  // Mounting is for Exchange 2000; the command line is correct, so the server refuses it with
  // kFailed.
  EXPECT_EQ(Tool({"set-state", "OLD55", "--mount"}).status, kFailed);
  ASSERT_EQ(Tool({"set-state", "OLD55", "--store-stopped"}).status, kOk);
  EXPECT_EQ(Tool({"wipe", "OLD55"}).status, kOk);
  EXPECT_TRUE(net.Open("OLD55").description().storeRunning == false);
}

TEST_F(ToolTest, AddLogsWritesNewGenerations) {
  ASSERT_EQ(Tool({"create", "OLD55", "--kind", "55", "--db-size", "4K", "--logs", "1", "--log-size",
                  "1K"})
                .status,
            kOk);
  ASSERT_EQ(Tool({"add-logs", "OLD55", "3", "--group", "Exchange DS Database"}).status, kOk);
  nlohmann::json state = net.State("OLD55");
  // One log from creation plus three new ones. The other component wasn't named, so its series
  // must stay at 1.
  EXPECT_EQ(ReadLogSeries(state, ComponentLogKey("Exchange DS Database")).last, 4u);
  EXPECT_EQ(ReadLogSeries(state, ComponentLogKey("Exchange MDB Database")).last, 1u);
  // "x" fails while the count is parsed, the unknown group when the logs are to be added, which
  // accounts for the two different statuses.
  EXPECT_EQ(Tool({"add-logs", "OLD55", "x"}).status, kUsage);
  EXPECT_EQ(Tool({"add-logs", "OLD55", "1", "--group", "nope"}).status, kFailed);
  EXPECT_EQ(Tool({"check", "OLD55"}).status, kOk);
}

TEST_F(ToolTest, FaultsAreAddedListedAndCleared) {
  ASSERT_EQ(
      Tool({"create", "EXCH1", "--db-size", "4K", "--stm-size", "0", "--log-size", "1K"}).status,
      kOk);
  ASSERT_EQ(Tool({"fault", "EXCH1", "add",
                  R"({"kind":"fail","call":"HrESEBackupReadFile","use":3,"code":"0xC7FF1234"})"})
                .status,
            kOk);
  ASSERT_EQ(Tool({"fault", "EXCH1", "add",
                  R"({"kind":"slow","call":"HrESEBackupSetup","milliseconds":5})"})
                .status,
            kOk);
  // Opening the server again shows that the faults were stored, not just held by the command.
  EXPECT_EQ(net.Open("EXCH1").description().faults.size(), 2u);
  Result listed = Tool({"fault", "EXCH1", "list"});
  EXPECT_TRUE(Contains(listed.out, "0xC7FF1234"));
  // Valid JSON that lacks fields, then text that isn't JSON: two separate paths in the handler,
  // both a usage error.
  EXPECT_EQ(Tool({"fault", "EXCH1", "add", R"({"kind":"fail"})"}).status, kUsage);
  EXPECT_EQ(Tool({"fault", "EXCH1", "add", "{nope"}).status, kUsage);
  ASSERT_EQ(Tool({"fault", "EXCH1", "clear"}).status, kOk);
  EXPECT_TRUE(net.Open("EXCH1").description().faults.empty());
}

// A command line run by the system's shell.
int Shell(const std::string& command) {
#if defined(_WIN32)
  // cmd /c takes off the first and the last quote of the whole line: one more pair keeps
  // the quoted program name and arguments as they are.
  return std::system(("\"" + command + " > NUL 2>&1\"").c_str());
#else
  // Drops the program's output, as these tests look at the status alone.
  return std::system((command + " > /dev/null 2>&1").c_str());
#endif
}

// std::system encodes the exit status differently on each platform (on Linux 1 comes back as 256),
// so the test tells just zero from non-zero.
TEST_F(ToolTest, TheProgramAnswersWithItsExitStatus) {
  std::string tool = "\"" + SimNetwork::ToolPath().string() + "\"";
  std::string root = " --root \"" + net.root().string() + "\" ";
  ASSERT_EQ(Shell(tool + root + "create EXCH1 --db-size 4K --stm-size 0 --log-size 1K"), 0);
  EXPECT_EQ(Shell(tool + root + "check EXCH1"), 0);
  ASSERT_EQ(Shell(tool + root + "set-state EXCH1 --dismount"), 0);
  ASSERT_EQ(Shell(tool + root + "wipe EXCH1"), 0);
  EXPECT_NE(Shell(tool + root + "check EXCH1"), 0);
  // The environment's network root serves as well (SimNetwork sets it).
  EXPECT_NE(Shell(tool + " check EXCH1"), 0);
  // Succeeds without --root, so the failing check before it is due to the wiped files and not to a
  // root that wasn't found.
  EXPECT_EQ(Shell(tool + " describe EXCH1"), 0);
}

}  // namespace
}  // namespace tarvex::sim::tool
