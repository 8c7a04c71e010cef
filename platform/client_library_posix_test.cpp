// The services against the real backend: the test client libraries installed on a drive of
// the simulated network, found through a registry file, loaded and bound for real.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/client_library.h"
#include "platform/error_text.h"
#include "platform/fault_injecting_os.h"
#include "platform/posix/testing/env_guard.h"
#include "platform/privilege.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/testlibs/testlib_messages.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::LoggedSingleLines;
using testing::ReadLog;

// Each test runs in a temporary directory that plays the network, with D: of the computer TESTPC
// at net/TESTPC/D$ and the registry in setup.reg. SetUp installs no library; a test does that
// itself and so picks the complete or the lacking variant.
class InstalledLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* testlibs = std::getenv("TARVEX_TESTLIB_DIR");
    // A fatal failure here makes gtest skip the test body, and the return keeps a null pointer
    // from being assigned to the path.
    ASSERT_NE(testlibs, nullptr) << "TARVEX_TESTLIB_DIR names the built test libraries";
    testlibs_ = testlibs;
    drive_ = directory_.path() / "net" / "TESTPC" / "D$";
    env_.Set("TARVEX_NETWORK_ROOT", (directory_.path() / "net").string());
    env_.Set("COMPUTERNAME", "TESTPC");
    env_.Set("TARVEX_REGISTRY", (directory_.path() / "setup.reg").string());
    // One value has no trailing backslash and the other has one, so both ways of joining "bin\"
    // are exercised. The C++ literal and the .reg format each double the backslash: four in the
    // source are two in the file and one in the value.
    WriteRegistry("\"ExchangeServerAdmin\"=\"D:\\\\E2K\"\n\"AdminDest\"=\"D:\\\\E55\\\\\"\n");
  }

  // Installs the variant's library as D:\<directory>\bin\<name>.
  void Install(const char* variant, const char* directory, const char* name) {
    fs::path bin = drive_ / directory / "bin";
    fs::create_directories(bin);
    fs::copy_file(testlibs_ / variant / name, bin / name, fs::copy_options::overwrite_existing);
  }
  void InstallBoth(const char* variant) {
    Install(variant, "E2K", "ESEBCLI2.DLL");
    Install(variant, "E55", "EDBBCLI.DLL");
  }

  void WriteRegistry(const std::string& values) {
    // Truncation replaces the whole file, so a value not passed in is gone; the "Other" row below
    // depends on that to make AdminDest missing. The stream closes at the end of the function,
    // before a lookup reads the file.
    std::ofstream out(directory_.path() / "setup.reg", std::ios::binary | std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\n"
        << values;
  }

  // Declared ahead of env_ and so destroyed after it: the directory outlives the guard of the
  // variables that point into it.
  testing::ScopedTestDirectory directory_;
  posix::EnvGuard env_;
  fs::path testlibs_;
  fs::path drive_;
  Os& os_ = Os::Default();
};

TEST_F(InstalledLibrariesTest, CompleteLibrariesBindTheirRealExports) {
  InstallBoth("complete");
  EXPECT_EQ(LocateClientLibrary(os_, "ESEBCLI2.DLL", "ExchangeServerAdmin"),
            "D:\\E2K\\bin\\ESEBCLI2.DLL");
  EXPECT_EQ(LocateClientLibrary(os_, "EDBBCLI.DLL", "AdminDest"), "D:\\E55\\bin\\EDBBCLI.DLL");

  EseBackupClient ese(os_);
  ASSERT_TRUE(ese.IsLoaded());
  EXPECT_EQ(ese.HrESESnapshotStop(nullptr), kENotImpl);
  EXPECT_EQ(ese.HrESEBackupSetup(nullptr, 0, 1), kENotImpl);
  EdbBackupClient edb(os_);
  ASSERT_TRUE(edb.IsLoaded());
  EXPECT_EQ(edb.HrRestorePrepareW(u"SERVER", u"Exchange MDB Database", nullptr), kENotImpl);
  EXPECT_EQ(edb.HrBackupRead(nullptr, nullptr, 0, nullptr), kENotImpl);
}

TEST_F(InstalledLibrariesTest, ALibraryLackingOneExportIsNotLoaded) {
  InstallBoth("lacking");
  EseBackupClient ese(os_);
  EdbBackupClient edb(os_);
  EXPECT_FALSE(ese.IsLoaded());
  EXPECT_FALSE(edb.IsLoaded());
  EXPECT_EQ(ese.HrESESnapshotStart, nullptr);
  // HrBackupRead is first in its table, so a later gap is met with this entry already stored, and
  // null then shows that Bind cleared it.
  EXPECT_EQ(edb.HrBackupRead, nullptr);
}

TEST_F(InstalledLibrariesTest, AValueWithoutTerminatorStillNamesTheDirectory) {
  InstallBoth("complete");
  // "D:\E55" in UTF-16LE, stored without its terminator.
  WriteRegistry("\"AdminDest\"=hex(1):44,00,3a,00,5c,00,45,00,35,00,35,00\n");
  // Twelve bytes of data are the six characters of D:\E55. The lookup puts its own terminator at
  // the reported size, so the name ends there.
  EXPECT_EQ(LocateClientLibrary(os_, "EDBBCLI.DLL", "AdminDest"), "D:\\E55\\bin\\EDBBCLI.DLL");
  EdbBackupClient edb(os_);
  EXPECT_TRUE(edb.IsLoaded());
}

// A POSIX directory gets "\bin\<name>" appended like any other; its parts separate at '\'
// as well, so the library installed there is found through the registry. (The bare name
// would load the simulator's library from LD_LIBRARY_PATH, whose texts differ.)
TEST_F(InstalledLibrariesTest, APosixDirectoryInTheRegistryLeadsToTheLibrary) {
  const std::string e2k = (directory_.path() / "opt" / "E2K").string();
  const std::string e55 = (directory_.path() / "opt" / "E55").string();
  for (const std::string& directory : {e2k, e55}) fs::create_directories(directory + "/bin");
  fs::copy_file(testlibs_ / "complete" / "ESEBCLI2.DLL", e2k + "/bin/ESEBCLI2.DLL");
  fs::copy_file(testlibs_ / "complete" / "EDBBCLI.DLL", e55 + "/bin/EDBBCLI.DLL");
  const std::string eseText = std::string("Error: (c7ff0001) ") + testlib::kEseText;
  const std::string edbText = std::string("Error: (c7fe0001) ") + testlib::kEdbText;
  // As the .reg file holds them: without, with a '/' and with a '\' at the end.
  for (const char* end : {"", "/", "\\\\"}) {
    SCOPED_TRACE(end);
    WriteRegistry(
        "\"ExchangeServerAdmin\"=\"" + e2k + end + "\"\n\"AdminDest\"=\"" + e55 + end + "\"\n");
    // Only a backslash counts as an ending separator when the path is composed. With nothing or a
    // slash at the end one is added, giving "E2K\bin" or "E2K/\bin"; the doubled backslash of the
    // .reg file is read as one and stays single.
    const std::string separator = std::string(end) == "/" ? "/\\" : "\\";
    EXPECT_EQ(LocateClientLibrary(os_, "ESEBCLI2.DLL", "ExchangeServerAdmin"),
              e2k + separator + "bin\\ESEBCLI2.DLL");
    EXPECT_EQ(LocateClientLibrary(os_, "EDBBCLI.DLL", "AdminDest"),
              e55 + separator + "bin\\EDBBCLI.DLL");
    EseBackupClient ese(os_);
    EXPECT_TRUE(ese.IsLoaded());
    EdbBackupClient edb(os_);
    EXPECT_TRUE(edb.IsLoaded());
    EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(testlib::kEseCode)), eseText);
    EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(testlib::kEdbCode)), edbText);
  }
}

TEST_F(InstalledLibrariesTest, UnusableValuesGiveTheBareName) {
  // With a directory under the library's name, the first row passes the registry checks and fails
  // only at the attribute test. The other rows are turned away before the path is looked up.
  fs::create_directories(drive_ / "E55" / "bin" / "EDBBCLI.DLL");  // a directory, not a library
  const char* const values[] = {
      "\"AdminDest\"=\"D:\\\\E55\"\n",                   // the composed path is a directory
      "\"AdminDest\"=dword:00000001\n",                  // not REG_SZ
      "\"AdminDest\"=hex(1):00,00\n",                    // only a terminator
      "\"AdminDest\"=hex(2):44,00,3a,00,5c,00,00,00\n",  // REG_EXPAND_SZ
      "\"Other\"=\"D:\\\\E55\"\n",                       // missing
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    WriteRegistry(value);
    EXPECT_EQ(LocateClientLibrary(os_, "EDBBCLI.DLL", "AdminDest"), "EDBBCLI.DLL");
  }
  // The value is 3 + 1010 = 1013 characters, while the library's 11-character name leaves room for
  // 1017 - 11 = 1006 bytes.
  WriteRegistry(
      "\"AdminDest\"=\"D:\\\\" + std::string(1010, 'x') + "\"\n");  // beyond the allowance
  EXPECT_EQ(LocateClientLibrary(os_, "EDBBCLI.DLL", "AdminDest"), "EDBBCLI.DLL");
}

TEST_F(InstalledLibrariesTest, ErrorTextNamesTheTableThatKnowsTheCode) {
  InstallBoth("complete");
  using namespace testlib;
  const std::string eseText = std::string("Error: (c7ff0001) ") + kEseText;
  const std::string edbText = std::string("Error: (c7fe0001) ") + kEdbText;

  // The system's wording depends on the platform, so only its prefix is checked here (rfind from
  // position 0 is a starts-with test); the text itself is reused in the expected log.
  std::string system = ErrorText(os_, MakeHResult(0x80070005));
  EXPECT_EQ(system.rfind("Error: (80070005) ", 0), 0u) << system;
  EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(kEseCode)), eseText);
  EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(kEdbCode)), edbText);
  EXPECT_EQ(ErrorText(os_, MakeHResult(0xC7FF7777)), "Unknown Error");
  EXPECT_EQ(LoggedSingleLines(), "[KERNEL ERROR] Message: " + system +
                                     ", Code: 80070005\n"
                                     "[EXCHANGE2000 ERROR] Message: " +
                                     eseText +
                                     ", Code: c7ff0001\n"
                                     "[EXCHANGE55 ERROR] Message: " +
                                     edbText + ", Code: c7fe0001\n");
}

TEST_F(InstalledLibrariesTest, ErrorTextCutsALongLibraryMessage) {
  InstallBoth("complete");
  using namespace testlib;
  // Without a text longer than 200 characters, substr would return it whole and the check below
  // would pass with no cut made.
  ASSERT_GT(std::string(kEseLongText).size(), 200u);
  EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(kEseLongCode)),
            "Error: (c7ff0002) " + std::string(kEseLongText).substr(0, 200));
}

TEST_F(InstalledLibrariesTest, LibrariesLackingAnExportGiveNoTexts) {
  // A table with a gap unloads its module, and LibraryErrorText asks only a loaded one, so the
  // texts stay out of reach although the files are there.
  InstallBoth("lacking");
  EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(testlib::kEseCode)), "Unknown Error");
  EXPECT_EQ(ErrorText(os_, static_cast<HRESULT>(testlib::kEdbCode)), "Unknown Error");
  EXPECT_EQ(ReadLog(), "");
}

TEST_F(InstalledLibrariesTest, LibraryErrorTextFallsBackToTheSystemUnlessLibraryOnly) {
  InstallBoth("complete");
  EdbBackupClient edb(os_);
  ASSERT_TRUE(edb.IsLoaded());
  EXPECT_EQ(edb.LibraryErrorText(static_cast<HRESULT>(testlib::kEdbCode), true),
            std::string("Error: (c7fe0001) ") + testlib::kEdbText);
  // The same system code is asked twice, so the flag alone decides between no text and the
  // system's.
  EXPECT_EQ(edb.LibraryErrorText(MakeHResult(0x80070005), true), std::nullopt);
  std::optional<std::string> system = edb.LibraryErrorText(MakeHResult(0x80070005), false);
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(system->rfind("Error: (80070005) ", 0), 0u);
  EXPECT_EQ(edb.LibraryErrorText(MakeHResult(0xC7FE7777), false), std::nullopt);
}

TEST_F(InstalledLibrariesTest, EnablePrivilegeOutcomes) {
  FaultInjectingOs faulty(os_);
  EXPECT_EQ(EnablePrivilege(os_, "SeBackupPrivilege"), kSOk);
  EXPECT_EQ(EnablePrivilege(os_, "SeRestorePrivilege"), kSOk);
  EXPECT_EQ(ReadLog(), "");

  // 0x80070521 carries Win32 error 1313 in its low 16 bits (0x521), the number in the first log
  // line below; 0x3F0 is 1008 likewise.
  EXPECT_EQ(EnablePrivilege(os_, "SeNoSuchPrivilege"), MakeHResult(0x80070521));
  faulty.FailOnce(OsOperation::kOpenProcessToken, win32::kAccessDenied);
  // A token that can't be opened gives the general kEFail instead of the Win32 code, and adds no
  // line to the log below.
  EXPECT_EQ(EnablePrivilege(faulty, "SeBackupPrivilege"), kEFail);
  faulty.FailOnce(OsOperation::kLookupPrivilegeValue, win32::kNoToken);
  EXPECT_EQ(EnablePrivilege(faulty, "SeBackupPrivilege"), MakeHResult(0x800703F0));
  faulty.FailOnce(OsOperation::kAdjustPrivilege, win32::kAccessDenied);
  EXPECT_EQ(EnablePrivilege(faulty, "SeBackupPrivilege"), MakeHResult(0x80070005));
  // Only the last call got as far as adjusting; the failures before it stopped at the token or at
  // the lookup.
  EXPECT_EQ(faulty.Calls(OsOperation::kAdjustPrivilege), 1u);
  EXPECT_EQ(LoggedSingleLines(),
            "LookupPrivilegeValue error: 1313\n"
            "LookupPrivilegeValue error: 1008\n"
            "AdjustTokenPrivileges error: 5\n");
}

}  // namespace
}  // namespace tarvex
