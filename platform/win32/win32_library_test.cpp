// Loading libraries without the current directory or PATH, shown with test libraries that
// note where each copy of them was loaded from (testlibs/marking_library.cpp): copies are
// planted in the current directory and in a directory put on PATH, and a plain LoadLibraryA
// shows first that each plant would have been taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/win32/library_search.h"
#include "platform/win32/testing/loaded_from.h"
#include "platform/win32/windows_api.h"

namespace tarvex::win32 {
namespace {

namespace fs = std::filesystem;
using testing::ForgetLoads;
using testing::LoadedFrom;
using Files = std::vector<std::string>;

// A path as the loader reports it: backslashes, upper case.
std::string Canonical(const fs::path& path) {
  std::string text = fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

Files Canonical(const Files& files) {
  Files result;
  for (const std::string& file : files) result.push_back(Canonical(file));
  return result;
}

class Win32LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* testlibs = std::getenv("TARVEX_TESTLIB_DIR");
    ASSERT_NE(testlibs, nullptr) << "run through CTest, which names the built test libraries";
    loader_ = fs::path(testlibs) / "loader";
    ASSERT_TRUE(fs::exists(loader_ / "TVXDEP.DLL"));
    char path[32768] = {};
    const DWORD length = ::GetEnvironmentVariableA("PATH", path, sizeof path);
    savedPath_ = std::string(path, length < sizeof path ? length : 0);
    const std::string planted = onPath_.path().string() + ";" + savedPath_;
    ASSERT_TRUE(::SetEnvironmentVariableA("PATH", planted.c_str()));
    ForgetLoads();
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("PATH", savedPath_.c_str());
    ForgetLoads();
  }

  // A copy of the marking library under `name` on PATH and, unless `pathOnly`, in the
  // current directory.
  void Plant(const char* name, bool pathOnly = false) {
    for (const fs::path& directory : {onPath_.path(), current_.path()}) {
      fs::copy_file(loader_ / "TVXDEP.DLL", directory / name, fs::copy_options::overwrite_existing);
      if (pathOnly) break;
    }
  }

  // What a plain LoadLibraryA of `name` takes, the search Tarvex must not use.
  Files PlainLoad(const std::string& name) {
    ForgetLoads();
    HMODULE module = ::LoadLibraryA(name.c_str());
    if (module != nullptr) ::FreeLibrary(module);
    Files loaded = LoadedFrom();
    ForgetLoads();
    return loaded;
  }

  testing::ScopedTestDirectory current_;
  ScopedTempDir onPath_;
  fs::path loader_;
  std::string savedPath_;
};

TEST_F(Win32LibrarySearchTest, ADependencyComesFromTheLibrarysOwnDirectory) {
  Plant("TVXDEP.DLL");
  const std::string user = (loader_ / "TVXUSER.DLL").string();
  ASSERT_EQ(Canonical(PlainLoad(user)), Files{Canonical(current_.path() / "TVXDEP.DLL")})
      << "a plain load takes the dependency from the current directory";

  std::string slashed = user;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  const Files own{Canonical(loader_ / "TVXDEP.DLL")};
  for (const std::string& path : {user, slashed}) {
    SCOPED_TRACE(path);
    std::unique_ptr<Module> module;
    ASSERT_EQ(Os::Default().LoadLibrary(path.c_str(), &module), win32::kSuccess);
    auto answer = reinterpret_cast<int (*)()>(module->Symbol("TarvexDependentAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    module.reset();
    EXPECT_EQ(Canonical(LoadedFrom()), own);
    ForgetLoads();
  }
  // Both ways of asking the loader, whichever this system takes.
  std::wstring wide(user.begin(), user.end());
  for (bool searchFlags : {false, true}) {
    if (searchFlags && !SystemHasSearchFlags()) continue;
    SCOPED_TRACE(searchFlags);
    HMODULE handle = nullptr;
    ASSERT_EQ(LoadFullPath(wide, searchFlags, &handle), win32::kSuccess);
    ::FreeLibrary(handle);
    EXPECT_EQ(Canonical(LoadedFrom()), own);
    ForgetLoads();
  }
}

TEST_F(Win32LibrarySearchTest, ABareNameIsTakenFromTheOwnDirectoryOrTheSystemsOnly) {
  Plant("TVXPLANT.DLL");
  Plant("TVXONPATH.DLL", true);
  Plant("TVXBESIDE.DLL");
  ASSERT_EQ(Canonical(PlainLoad("TVXPLANT.DLL")),
            Files{Canonical(current_.path() / "TVXPLANT.DLL")});
  ASSERT_EQ(Canonical(PlainLoad("TVXONPATH.DLL")),
            Files{Canonical(onPath_.path() / "TVXONPATH.DLL")});

  std::wstring own;
  ASSERT_EQ(OwnModuleDirectory(&own), win32::kSuccess);
  const fs::path ownDirectory(own);
  ASSERT_TRUE(fs::exists(ownDirectory / "TVXBESIDE.DLL")) << "the build puts it beside the test";

  struct Case {
    const char* name;
    Win32Error error;
    Files loadedFrom;
  } cases[] = {
      {"TVXPLANT.DLL", win32::kModNotFound, {}},
      {"TVXONPATH.DLL", win32::kModNotFound, {}},
      {"TVXBESIDE.DLL", win32::kSuccess, {Canonical(ownDirectory / "TVXBESIDE.DLL")}},
      {"version.dll", win32::kSuccess, {}},  // from the system directory
      // Relative paths would be taken from the current directory.
      {".\\TVXPLANT.DLL", win32::kModNotFound, {}},
      {"sub\\TVXPLANT.DLL", win32::kModNotFound, {}},
      {"sub/TVXPLANT.DLL", win32::kModNotFound, {}},
  };
  fs::create_directory(current_.path() / "sub");
  fs::copy_file(loader_ / "TVXDEP.DLL", current_.path() / "sub" / "TVXPLANT.DLL");
  ASSERT_FALSE(PlainLoad("sub\\TVXPLANT.DLL").empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Module> module;
    EXPECT_EQ(Os::Default().LoadLibrary(c.name, &module), c.error);
    EXPECT_EQ(module != nullptr, c.error == win32::kSuccess);
    module.reset();
    EXPECT_EQ(Canonical(LoadedFrom()), c.loadedFrom);
    ForgetLoads();
  }
}

}  // namespace
}  // namespace tarvex::win32
