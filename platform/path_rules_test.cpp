#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* path;
  Win32Error error;
  const char* expected;  // below the network root; "=" prefix: exactly this text
};

class PathRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    MakeFile("SERVER1/C$/dir/File.txt");
    fs::create_directories(root_.path() / "SERVER1" / "Data");
    MakeFile("Local/d$/Exch/bin/EDBBCLI.DLL");
    fs::create_directories(root_.path() / "Local" / "C$");
    fs::create_directories(root_.path() / "SERVER1" / "C$" / u8"\u00c4rger");
    environment_.networkRoot = root_.string();
    environment_.computerName = "LOCAL";
  }

  void MakeFile(const std::string& relative) {
    fs::path file = root_.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  void Check(const Case& c) {
    SCOPED_TRACE(c.path);
    std::string host = "unchanged";
    Win32Error error = ResolveWindowsPath(c.path, environment_, &host);
    ASSERT_EQ(error, c.error);
    if (error != win32::kSuccess) {
      EXPECT_EQ(host, "unchanged");
      return;
    }
    std::string expected = c.expected;
    if (expected.rfind("=", 0) == 0) {
      EXPECT_EQ(host, expected.substr(1));
    } else {
      EXPECT_EQ(host, root_.string() + "/" + expected);
    }
  }

  ScopedTempDir root_;
  PathEnvironment environment_;
};

TEST_F(PathRulesTest, UncPathsMapBelowTheNetworkRoot) {
  const Case cases[] = {
      {"\\\\SERVER1\\C$\\dir\\File.txt", win32::kSuccess, "SERVER1/C$/dir/File.txt"},
      {"//server1/c$/DIR/file.TXT", win32::kSuccess, "SERVER1/C$/dir/File.txt"},
      {"\\\\SERVER1/C$\\dir/File.txt", win32::kSuccess, "SERVER1/C$/dir/File.txt"},
      {"\\\\server1\\c$\\dir\\new.txt", win32::kSuccess, "SERVER1/C$/dir/new.txt"},
      {"\\\\SERVER1\\C$\\missing\\Deeper\\x.txt", win32::kSuccess,
       "SERVER1/C$/missing/Deeper/x.txt"},
      {"\\\\SERVER1\\C$", win32::kSuccess, "SERVER1/C$"},
      {"\\\\SERVER1\\C$\\", win32::kSuccess, "SERVER1/C$"},
      {"\\\\SERVER1\\data\\a", win32::kSuccess, "SERVER1/Data/a"},
      {"\\\\SERVER1\\C$\\\xc3\xa4RGER\\f", win32::kSuccess, "SERVER1/C$/\xc3\x84rger/f"},
      {"\\\\?\\UNC\\server1\\C$\\dir", win32::kSuccess, "SERVER1/C$/dir"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, DotDotNeverClimbsAboveTheShareOrDrive) {
  const Case cases[] = {
      {"\\\\SERVER1\\C$\\dir\\..\\..\\..\\x", win32::kSuccess, "SERVER1/C$/x"},
      {"\\\\SERVER1\\C$\\.\\dir\\.\\File.txt", win32::kSuccess, "SERVER1/C$/dir/File.txt"},
      {"\\\\SERVER1\\C$\\missing\\..\\dir\\File.txt", win32::kSuccess, "SERVER1/C$/dir/File.txt"},
      {"C:\\..\\..\\x", win32::kSuccess, "Local/C$/x"},
      {"D:\\Exch\\..\\..\\Exch\\bin", win32::kSuccess, "Local/d$/Exch/bin"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, BadServerOrShareNamesAreBadNetPaths) {
  const Case cases[] = {
      {"\\\\NOPE\\C$\\x", win32::kBadNetPath, nullptr},
      {"\\\\SERVER1\\NOPE\\x", win32::kBadNetName, nullptr},
      {"\\\\SERVER1\\dir\\x", win32::kBadNetName, nullptr},  // only under a share
      {"\\\\SERVER1", win32::kBadNetPath, nullptr},
      {"\\\\SERVER1\\", win32::kBadNetPath, nullptr},
      {"\\\\", win32::kBadNetPath, nullptr},
      {"\\\\\\SERVER1\\C$", win32::kBadNetPath, nullptr},
      {"\\\\SERVER1\\\\C$", win32::kBadNetPath, nullptr},
      {"\\\\.\\C$\\x", win32::kBadNetPath, nullptr},
      {"\\\\..\\C$\\x", win32::kBadNetPath, nullptr},
      {"\\\\SERVER1\\.\\x", win32::kBadNetPath, nullptr},
      {"\\\\SERVER1\\..\\x", win32::kBadNetPath, nullptr},
      {"\\\\SERV*\\C$\\x", win32::kBadNetPath, nullptr},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, DrivePathsAreTheLocalComputersShares) {
  const Case cases[] = {
      {"D:\\Exch\\bin\\EDBBCLI.DLL", win32::kSuccess, "Local/d$/Exch/bin/EDBBCLI.DLL"},
      {"d:\\exch\\BIN\\edbbcli.dll", win32::kSuccess, "Local/d$/Exch/bin/EDBBCLI.DLL"},
      {"d:/Exch/bin", win32::kSuccess, "Local/d$/Exch/bin"},
      {"C:\\new\\file", win32::kSuccess, "Local/C$/new/file"},
      {"c:", win32::kSuccess, "Local/C$"},
      {"E:\\x", win32::kSuccess, "Local/E$/x"},  // no such drive: kept as given, the open tells
      {"\\Windows\\x", win32::kSuccess, "Local/C$/Windows/x"},
      {"\\", win32::kSuccess, "Local/C$"},
      {"\\\\?\\d:\\Exch", win32::kSuccess, "Local/d$/Exch"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, UnknownComputerKeepsItsNameForTheOpenToFail) {
  environment_.computerName = "OTHER";
  Check({"C:\\x", win32::kSuccess, "OTHER/C$/x"});
}

TEST_F(PathRulesTest, PosixAndRelativePathsKeepTheirPlaceWithEitherSeparator) {
  const Case cases[] = {
      {"/tmp/abs\\x", win32::kSuccess, "=/tmp/abs/x"},
      {"/opt/exch\\bin\\ESEBCLI2.DLL", win32::kSuccess, "=/opt/exch/bin/ESEBCLI2.DLL"},
      {"/opt/exch/\\bin/EDBBCLI.DLL", win32::kSuccess, "=/opt/exch//bin/EDBBCLI.DLL"},
      {"/", win32::kSuccess, "=/"},
      {"rel\\sub/x", win32::kSuccess, "=rel/sub/x"},
      {"..\\up", win32::kSuccess, "=../up"},
      {"Tarvex.log", win32::kSuccess, "=Tarvex.log"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, WithoutNetworkRootUncAndDrivePathsFail) {
  environment_.networkRoot.clear();
  const Case cases[] = {
      {"\\\\SERVER1\\C$\\x", win32::kBadNetPath, nullptr},
      {"C:\\x", win32::kPathNotFound, nullptr},
      {"\\x", win32::kPathNotFound, nullptr},
      {"/tmp/x", win32::kSuccess, "=/tmp/x"},
      {"rel\\x", win32::kSuccess, "=rel/x"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, NetworkRootThatIsNotADirectoryHasNoServers) {
  environment_.networkRoot = root_.string() + "/absent";
  Check({"\\\\SERVER1\\C$\\x", win32::kBadNetPath, nullptr});
}

TEST_F(PathRulesTest, NamesWindowsRefusesAreInvalid) {
  const Case cases[] = {
      {"\\\\SERVER1\\C$\\a<b", win32::kInvalidName, nullptr},
      {"C:\\a|b", win32::kInvalidName, nullptr},
      {"a?b", win32::kInvalidName, nullptr},
      {"a\"b", win32::kInvalidName, nullptr},
      {"\\\\?\\nonsense", win32::kInvalidName, nullptr},
      {"", win32::kPathNotFound, nullptr},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(PathRulesTest, OverLongNamesAndPathsExceedTheRange) {
  const std::string longest(255, 'n');
  const std::string tooLong(256, 'n');
  const std::string cases[] = {
      "\\\\SERVER1\\C$\\" + tooLong,
      "\\\\" + tooLong + "\\C$\\x",
      "\\\\SERVER1\\" + tooLong + "\\x",
      "C:\\" + tooLong + "\\x",
      "/tmp/" + tooLong,
      tooLong,
      "C:\\" + std::string(32767, 'a'),
  };
  for (const std::string& path : cases) {
    std::string host;
    EXPECT_EQ(ResolveWindowsPath(path, environment_, &host), win32::kFilenameExcedRange)
        << path.substr(0, 40);
  }
  std::string host;
  EXPECT_EQ(ResolveWindowsPath("\\\\SERVER1\\C$\\" + longest, environment_, &host),
            win32::kSuccess);
  EXPECT_EQ(host, root_.string() + "/SERVER1/C$/" + longest);
}

}  // namespace
}  // namespace tarvex
