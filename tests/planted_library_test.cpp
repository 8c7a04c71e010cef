// Libraries named ESEBCLI2.DLL and EDBBCLI.DLL planted in the current directory and in a
// directory on PATH are never loaded: not by a backup, a restore, a listing or an error
// text, neither when the Exchange setup values lead to the installed libraries nor when
// there is no usable setup value and the bare names are looked for. The plants are copies of
// a test library that notes each load (platform/win32/testlibs/marking_library.cpp); a plain
// LoadLibraryA shows first that they would have been taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/engine_choice.h"
#include "engines/exchange2000/testing/engine_fixture.h"
#include "platform/error_text.h"
#include "platform/fault_injecting_os.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/win32/testing/loaded_from.h"
#include "platform/win32/windows_api.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

constexpr char16_t kMdb[] = u"Exchange MDB Database";
constexpr HRESULT kEseOwnCode = static_cast<HRESULT>(0xC7FF0FA5u);

class PlantedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* testlibs = std::getenv("TARVEX_TESTLIB_DIR");
    ASSERT_NE(testlibs, nullptr) << "run through CTest, which names the built test libraries";
    const fs::path marking = fs::path(testlibs) / "loader" / "TVXDEP.DLL";
    for (const fs::path& directory : {current_.path(), onPath_.path()}) {
      for (const char* name : {"ESEBCLI2.DLL", "EDBBCLI.DLL"})
        fs::copy_file(marking, directory / name);
    }
    char path[32768] = {};
    const DWORD length = ::GetEnvironmentVariableA("PATH", path, sizeof path);
    ASSERT_LT(length, sizeof path);
    savedPath_ = path;
    ASSERT_TRUE(::SetEnvironmentVariableA("PATH", (onPath_.path().string() + ";" + path).c_str()));
    ForgetLoads();
    for (const char* name : {"ESEBCLI2.DLL", "EDBBCLI.DLL"}) {
      HMODULE planted = ::LoadLibraryA(name);
      ASSERT_NE(planted, nullptr) << "a plain load finds the plant " << name;
      ::FreeLibrary(planted);
    }
    ASSERT_EQ(LoadedFrom().size(), 2u);
    ForgetLoads();
    net_.CreateSmall2000("EXCH1");
    net_.CreateSmall55("OLD55");
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("PATH", savedPath_.c_str());
    ForgetLoads();
  }

  // Each of the product's roads to a library once; `installed` says whether the libraries
  // can be reached at all.
  void RunEveryRoad(Os& os, bool installed) {
    const BackupRun e2k = RunBackup(os, u"EXCH1", kComponent);
    const BackupRun e55 = RunBackup(os, u"OLD55", kMdb);
    ComponentList list;
    const HRESULT listing = ListComponents(os, u"EXCH1", &list);
    const std::string text = ErrorText(os, kEseOwnCode);
    const Bytes e2kStream = installed ? e2k.bytes : Bytes{0xD0, 0x07, 0, 0, 1, 2, 3, 4};
    const HRESULT e2kRestore = RunRestore(os, u"EXCH1", e2kStream);
    const HRESULT e55Restore = RunRestore(os, u"OLD55", Bytes{55, 0, 0, 0, 1, 2, 3, 4});
    if (installed) {
      EXPECT_EQ(e2k.result, kSOk);
      EXPECT_EQ(e55.result, kSOk);
      EXPECT_EQ(listing, kSOk);
      EXPECT_FALSE(list.empty());
      EXPECT_EQ(text.rfind("Error: (c7ff0fa5) ", 0), 0u) << text;
    } else {
      EXPECT_EQ(e2k.start, kHrDllNotFound);
      EXPECT_EQ(e55.start, kHrDllNotFound);
      EXPECT_EQ(listing, kHrDllNotFound);
      EXPECT_EQ(text, "Unknown Error");
      EXPECT_EQ(e2kRestore, kHrDllNotFound);
      EXPECT_EQ(e55Restore, kHrDllNotFound);
    }
  }

  ScopedTestDirectory current_;
  ScopedTempDir onPath_;
  sim::testing::SimNetwork net_;
  std::string savedPath_;
};

TEST_F(PlantedLibraryTest, TheSetupValuesLeadPastThePlants) {
  RunEveryRoad(Os::Default(), true);
  EXPECT_EQ(LoadedFrom(), Files{});
}

TEST_F(PlantedLibraryTest, WithoutASetupValueTheBareNamesDoNotFindThePlants) {
  FaultInjectingOs os(Os::Default());
  os.FailFromNow(OsOperation::kOpenRegistryKey, win32::kFileNotFound);
  RunEveryRoad(os, false);
  EXPECT_GT(os.Calls(OsOperation::kLoadLibrary), 0u);
  EXPECT_EQ(LoadedFrom(), Files{});
}

}  // namespace
}  // namespace tarvex::testing
