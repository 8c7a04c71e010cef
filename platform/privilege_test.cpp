#include "platform/privilege.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/fake_os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"

namespace tarvex {
namespace {

using testing::FakeOs;

TEST(EnablePrivilegeTest, ReportsEachFailureAsThePartsSay) {
  struct Case {
    const char* what;
    const char* privilege;
    Win32Error openError;
    Win32Error adjustError;
    HRESULT expected;
    const char* logged;  // after the time prefix; null: nothing
    size_t adjustments;
  };
  const Case cases[] = {
      {"enabled", "SeBackupPrivilege", win32::kSuccess, win32::kSuccess, kSOk, nullptr, 1},
      {"token can't be opened", "SeBackupPrivilege", win32::kAccessDenied, win32::kSuccess, kEFail,
       nullptr, 0},
      {"unknown privilege", "SeNoSuchThing", win32::kSuccess, win32::kSuccess,
       MakeHResult(0x80070521), "LookupPrivilegeValue error: 1313\n", 0},
      {"adjustment fails", "SeRestorePrivilege", win32::kSuccess, win32::kAccessDenied,
       MakeHResult(0x80070005), "AdjustTokenPrivileges error: 5\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedTestDirectory directory;
    FakeOs os;
    os.openTokenError = c.openError;
    os.adjustError = c.adjustError;
    EXPECT_EQ(EnablePrivilege(os, c.privilege), c.expected);
    EXPECT_EQ(testing::LoggedSingleLines(), c.logged == nullptr ? "" : c.logged);
    EXPECT_EQ(os.adjustedAttributes, std::vector<uint32_t>(c.adjustments, 2u));
    EXPECT_EQ(os.openTokens, 0);  // released on every path
  }
}

TEST(EnablePrivilegeTest, APrivilegeTheAccountDoesNotHoldStillSucceeds) {
  // The fake's adjustment reports not-all-assigned, as Windows does for such a token.
  testing::ScopedTestDirectory directory;
  FakeOs os;
  EXPECT_EQ(EnablePrivilege(os, "SeRestorePrivilege"), kSOk);
  EXPECT_FALSE(std::filesystem::exists("Tarvex.log"));
}

}  // namespace
}  // namespace tarvex
