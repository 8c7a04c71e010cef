// What the POSIX backend shows beyond the contract test: its privilege values, its message
// texts and its console output.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/os.h"

namespace tarvex::posix {
namespace {

// Looks up the same privilege in two spellings and compares the values, then tries the two kinds
// of bad name: an empty one is merely unknown, while a null one is an invalid parameter.
TEST(PosixPrivilegeTest, NamesMatchWithoutCaseAndCarryWindowsValues) {
  Luid backup, restore, lower;
  ASSERT_EQ(Os::Default().LookupPrivilegeValue("SeBackupPrivilege", &backup), win32::kSuccess);
  ASSERT_EQ(Os::Default().LookupPrivilegeValue("SeRestorePrivilege", &restore), win32::kSuccess);
  ASSERT_EQ(Os::Default().LookupPrivilegeValue("sebackupprivilege", &lower), win32::kSuccess);
  EXPECT_EQ(backup.low, 17u);
  EXPECT_EQ(restore.low, 18u);
  EXPECT_EQ(lower.low, backup.low);
  EXPECT_EQ(backup.high, 0);
  EXPECT_EQ(Os::Default().LookupPrivilegeValue("", &lower), win32::kNoSuchPrivilege);
  EXPECT_EQ(Os::Default().LookupPrivilegeValue(nullptr, &lower), win32::kInvalidParameter);
}

TEST(PosixPrivilegeTest, AdjustingAnUnknownValueSucceedsButAssignsNothing) {
  std::unique_ptr<ProcessToken> token;
  ASSERT_EQ(Os::Default().OpenProcessToken(0x28, &token), win32::kSuccess);
  Luid backup;
  ASSERT_EQ(Os::Default().LookupPrivilegeValue("SeBackupPrivilege", &backup), win32::kSuccess);
  // Starts as true so that the check for false below proves that the call wrote it; the second
  // call must then turn it back to true.
  bool notAllAssigned = true;
  EXPECT_EQ(token->AdjustPrivilege(backup, win32::kSePrivilegeEnabled, &notAllAssigned),
            win32::kSuccess);
  EXPECT_FALSE(notAllAssigned);
  // An unknown value is no error: the call still returns kSuccess, and only the flag tells the
  // caller that nothing was assigned. Callers must therefore look at both.
  EXPECT_EQ(token->AdjustPrivilege(Luid{9999, 0}, win32::kSePrivilegeEnabled, &notAllAssigned),
            win32::kSuccess);
  EXPECT_TRUE(notAllAssigned);
}

TEST(PosixSystemMessageTest, CodesWithoutTextHaveNone) {
  // The first code is 0x8007FFFE, the HRESULT form of the second, so neither form may find a text.
  for (uint32_t code : {0x80070000u | 0xFFFEu, 0xFFFEu, 0x12345678u, 0x80049999u}) {
    EXPECT_FALSE(Os::Default().SystemMessage(code).has_value()) << std::hex << code;
  }
}

TEST(PosixSystemMessageTest, TextsEndInAFullStopWithoutTrailingSpace) {
  // Walks all 65536 codes from 0 to 0xFFFF and passes over those without a text. SCOPED_TRACE
  // names the code when a check fails.
  for (uint32_t code = 0; code < 0x10000; ++code) {
    std::optional<std::string> text = Os::Default().SystemMessage(code);
    if (!text) continue;
    SCOPED_TRACE(code);
    ASSERT_FALSE(text->empty());
    EXPECT_EQ(text->back(), '.');
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos);
  }
}

// The captured output must be both texts in call order, with nothing added between them.
TEST(PosixOutputTest, StandardOutputReceivesTheTextAtOnce) {
  ::testing::internal::CaptureStdout();
  Os::Default().WriteStandardOutput("line one\n");
  Os::Default().WriteStandardOutput("line two\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "line one\nline two\n");
}

}  // namespace
}  // namespace tarvex::posix
