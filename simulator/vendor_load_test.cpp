// Both stand-ins load as Tarvex loads them: by path, and on POSIX by bare name through
// LD_LIBRARY_PATH (which every test process has); every export resolves.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/vendor_exports.h"
#if defined(_WIN32)
#include "platform/win32/windows_api.h"
#endif
#include "simulator/testing/sim_fixture.h"
#include "simulator/testing/vendor_library.h"

namespace tarvex::sim {
namespace {

using testing::LoadedLibrary;
using testing::SimNetwork;

struct LibraryCase {
  const char* file;
  std::vector<std::string> exports;
  std::vector<uint32_t> ownCodes;
  std::vector<uint32_t> foreignCodes;  // the other library's and the system's
};

std::vector<LibraryCase> Cases() {
  std::vector<LibraryCase> cases = {
      {"ESEBCLI2.DLL",
       tarvex::testing::kEseExports,
       {0xC7FF0FA5, 0xC7FF0001, 0xC7FF0020, 0xC7FF0030},
       {0xC7FE1F42, 0x80070002, 0x8007000E, 0x80004005, 0x80004001}},
      {"EDBBCLI.DLL",
       tarvex::testing::kEdbExports,
       {0xC7FE1F42},
       {0xC7FF0FA5, 0x80070002, 0x8007000E, 0x80004005}},
  };
#if !defined(_WIN32)
  // The POSIX stand-ins export their message table; on Windows it is a resource.
  for (LibraryCase& c : cases) c.exports.push_back("MessageTableLookup");
#endif
  return cases;
}

#if defined(_WIN32)
// Tarvex takes a bare name only from its own directory and the system's, never from PATH:
// the stand-ins are reached through the Exchange setup values, by path.
TEST(VendorLoad, EachLibraryLoadsByPathButNotByBareNameFromPath) {
  char saved[32768] = {};
  const DWORD length = ::GetEnvironmentVariableA("PATH", saved, sizeof saved);
  ASSERT_LT(length, sizeof saved);
  const std::string withSim = SimNetwork::SimDirectory().string() + ";" + saved;
  ASSERT_TRUE(::SetEnvironmentVariableA("PATH", withSim.c_str()));
  for (const auto& c : Cases()) {
    LoadedLibrary byName(c.file);
    EXPECT_FALSE(byName.loaded()) << c.file;
    LoadedLibrary byPath((SimNetwork::SimDirectory() / c.file).string());
    ASSERT_TRUE(byPath.loaded()) << byPath.error();
    EXPECT_NE(byPath.Symbol(c.exports[0].c_str()), nullptr) << c.file;
  }
  ::SetEnvironmentVariableA("PATH", saved);
}
#else
TEST(VendorLoad, EachLibraryLoadsByBareNameAndByPathAsOneModule) {
  const char* searchPath = std::getenv("LD_LIBRARY_PATH");
  ASSERT_NE(searchPath, nullptr)
      << "run through CTest, which puts TARVEX_SIM_DIR on LD_LIBRARY_PATH";
  for (const auto& c : Cases()) {
    LoadedLibrary byName(c.file);
    ASSERT_TRUE(byName.loaded()) << c.file << ": " << byName.error();
    LoadedLibrary byPath((SimNetwork::SimDirectory() / c.file).string());
    ASSERT_TRUE(byPath.loaded()) << byPath.error();
    EXPECT_EQ(byName.Symbol(c.exports[0].c_str()), byPath.Symbol(c.exports[0].c_str())) << c.file;
  }
}
#endif

TEST(VendorLoad, EveryExportResolves) {
  for (const auto& c : Cases()) {
    LoadedLibrary library((SimNetwork::SimDirectory() / c.file).string());
    ASSERT_TRUE(library.loaded()) << library.error();
    for (const std::string& name : c.exports) {
      EXPECT_NE(library.Symbol(name.c_str()), nullptr) << c.file << " " << name;
    }
  }
}

TEST(VendorLoad, EachMessageTableExplainsItsOwnCodesOnly) {
  for (const auto& c : Cases()) {
    LoadedLibrary library((SimNetwork::SimDirectory() / c.file).string());
#if defined(_WIN32)
    testing::ModuleMessages lookup;  // FormatMessage with the module, as Tarvex asks
    lookup.Attach(library.module());
#else
    auto lookup = library.Bind<const char* (*)(uint32_t)>("MessageTableLookup");
#endif
    ASSERT_NE(lookup, nullptr);
    for (uint32_t code : c.ownCodes) {
      const char* text = lookup(code);
      ASSERT_NE(text, nullptr) << c.file << " " << std::hex << code;
      EXPECT_GT(std::string(text).size(), 10u);
    }
    for (uint32_t code : c.foreignCodes)
      EXPECT_EQ(lookup(code), nullptr) << c.file << " " << std::hex << code;
  }
}

TEST(VendorLoad, TheNeverCalledEseExportsAnswerNotImplemented) {
  LoadedLibrary library(SimNetwork::EseLibraryPath().string());
  ASSERT_TRUE(library.loaded());
  constexpr int32_t kNotImpl = static_cast<int32_t>(0x80004001);
  void* out = nullptr;
  EseGuid guid{};
  EXPECT_EQ(library.Bind<decltype(&HrESEBackupGetDependencyInfo)>("HrESEBackupGetDependencyInfo")(
                nullptr, nullptr),
            kNotImpl);
  EXPECT_EQ(library.Bind<decltype(&HrESEBackupGetTruncateLogFiles)>(
                "HrESEBackupGetTruncateLogFiles")(nullptr, nullptr),
            kNotImpl);
  EXPECT_EQ(library.Bind<decltype(&HrESERestoreLoadEnvironment)>("HrESERestoreLoadEnvironment")(
                u"S", nullptr, nullptr),
            kNotImpl);
  EXPECT_EQ(
      library.Bind<decltype(&HrESERestoreReopen)>("HrESERestoreReopen")(u"S", u"x", nullptr, &out),
      kNotImpl);
  EXPECT_EQ(library.Bind<decltype(&HrESERestoreAddDatabaseNS)>("HrESERestoreAddDatabaseNS")(
                nullptr, u"db", guid, nullptr, nullptr),
            kNotImpl);
  EXPECT_EQ(
      library.Bind<decltype(&HrESEBackupRestoreGetNodes)>("HrESEBackupRestoreGetNodes")(u"S", &out),
      kNotImpl);
  EXPECT_EQ(library.Bind<decltype(&HrESESnapshotStart)>("HrESESnapshotStart")(nullptr), kNotImpl);
  EXPECT_EQ(library.Bind<decltype(&HrESESnapshotStop)>("HrESESnapshotStop")(nullptr), kNotImpl);
  library.Bind<decltype(&ESERestoreFree)>("ESERestoreFree")(&out);
  library.Bind<decltype(&ESEBackupRestoreFreeNodes)>("ESEBackupRestoreFreeNodes")(&out);
}

}  // namespace
}  // namespace tarvex::sim
