/*
 * Checks library loading through Os::Default() with a small library built for the purpose. The
 * fixture lays out a server and share tree in a temporary directory and points the environment at
 * it, so that drive and UNC paths lead to a copy of that library. Successful loads are proved by
 * calling an export, failed ones by their Win32 code. The search for bare names needs a fresh
 * process and stands outside the fixture.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/posix/testing/env_guard.h"
#include "platform/testing/scoped_temp_dir.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace tarvex::posix {
namespace {

namespace fs = std::filesystem;

const fs::path kLibrary = TARVEX_POSIX_TEST_LIBRARY;  // built as TARVEXPOSIXTEST.DLL

using AnswerFn = int (*)();

// The ASSERT returns from this helper only, which is enough to keep a null answer from being
// called.
void ExpectTestLibrary(Module& module) {
  auto answer = reinterpret_cast<AnswerFn>(module.Symbol("TarvexPosixTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(module.Symbol("NoSuchExport"), nullptr);
}

class PosixLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TARVEX_NETWORK_ROOT", root_.string());
    env_.Set("COMPUTERNAME", "EXCH55");
    // The tree is network root, computer, share, then path, so D:\Exch\bin on the computer EXCH55
    // is EXCH55/D$/Exch/bin here.
    fs::create_directories(root_.path() / "EXCH55" / "D$" / "Exch" / "bin");
    fs::copy_file(kLibrary, root_.path() / "EXCH55/D$/Exch/bin/EDBBCLI.DLL");
  }
  ScopedTempDir root_;
  // Declared after root_, so it is destroyed first, while the directory its variable names still
  // exists.
  EnvGuard env_;
};

TEST_F(PosixLibraryTest, DrivePathLoadsFromTheLocalComputersShare) {
  std::unique_ptr<Module> module;
  // The case differs from the names on disk in every part, so the load succeeds only if names are
  // matched without regard to case.
  ASSERT_EQ(Os::Default().LoadLibrary("d:\\exch\\BIN\\edbbcli.dll", &module), win32::kSuccess);
  ExpectTestLibrary(*module);
}

TEST_F(PosixLibraryTest, UncPathLoadsFromTheServersShare) {
  std::unique_ptr<Module> module;
  ASSERT_EQ(Os::Default().LoadLibrary("\\\\exch55\\D$\\Exch\\bin\\EDBBCLI.DLL", &module),
            win32::kSuccess);
  ExpectTestLibrary(*module);
}

TEST_F(PosixLibraryTest, MessagesComeFromTheModulesTableOnOneLine) {
  std::unique_ptr<Module> module;
  ASSERT_EQ(Os::Default().LoadLibrary(kLibrary.c_str(), &module), win32::kSuccess);
  EXPECT_EQ(module->Message(0xC7FF0001u),
            "First line of the test library's text and its second line");
  EXPECT_EQ(module->Message(0xC7FF0002u), "Plain text");
  EXPECT_EQ(module->Message(0xC7FF0003u), std::nullopt);
}

TEST_F(PosixLibraryTest, LibraryWithoutMessageTableHasNoMessages) {
  std::unique_ptr<Module> module;
  // A bare name with no slash or drive, so it reaches dlopen unchanged.
  ASSERT_EQ(Os::Default().LoadLibrary("libm.so.6", &module), win32::kSuccess);
  EXPECT_NE(module->Symbol("cos"), nullptr);
  EXPECT_EQ(module->Message(2), std::nullopt);
}

TEST_F(PosixLibraryTest, MissingOrBrokenLibrariesFailAsWindowsSays) {
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // loads. TEXT.DLL fails on its first bytes, EMPTY.DLL on having too few.
  std::ofstream(root_.path() / "EXCH55/D$/Exch/bin/TEXT.DLL") << "not a library at all";
  std::ofstream(root_.path() / "EXCH55/D$/Exch/bin/EMPTY.DLL");
  struct {
    const char* path;
    Win32Error error;
  } cases[] = {
      {"D:\\Exch\\bin\\ABSENT.DLL", win32::kModNotFound},
      {"D:\\NoDir\\ABSENT.DLL", win32::kModNotFound},
      {"D:\\Exch\\bin\\TEXT.DLL", win32::kBadExeFormat},
      {"D:\\Exch\\bin\\EMPTY.DLL", win32::kBadExeFormat},
      {"D:\\Exch\\bin", win32::kModNotFound},
      {"\\\\NOSERVER\\C$\\x.dll", win32::kBadNetPath},
      {"TARVEX-ABSENT.DLL", win32::kModNotFound},
      {"", win32::kModNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<Module> module;
    EXPECT_EQ(Os::Default().LoadLibrary(c.path, &module), c.error);
    EXPECT_FALSE(module);
  }
}

// dlopen reads LD_LIBRARY_PATH once, when the process starts, so this test runs itself again
// in a child whose environment names the library's directory.
TEST(PosixLibrarySearchTest, BareNameIsFoundOnTheLibraryPath) {
  const std::string directory = kLibrary.parent_path().string();
  const char* current = std::getenv("LD_LIBRARY_PATH");
  // True in the child, which does the real check and returns without starting another process. A
  // parent already started with exactly this value takes the same branch.
  if (current != nullptr && std::string(current) == directory) {
    std::unique_ptr<Module> module;
    ASSERT_EQ(Os::Default().LoadLibrary("TARVEXPOSIXTEST.DLL", &module), win32::kSuccess);
    ExpectTestLibrary(*module);
    return;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Any inherited entry is left out, so that the one added below is the only LD_LIBRARY_PATH the
    // child sees.
    if (std::string(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0) environment.push_back(*entry);
  }
  environment.push_back("LD_LIBRARY_PATH=" + directory);
  std::vector<char*> envp;
  // The pointers lead into the strings of environment, which must not change from here until the
  // spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PosixLibrarySearchTest.BareNameIsFoundOnTheLibraryPath";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child runs only this test, and its exit status is zero only if the test passed there.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarvex::posix
