#include "engines/exchange2000/restore_targets.h"
#include "format/log_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::exchange2000 {
namespace {

TEST(LogFileTail, TakesTheTextFromTheLastBackslashOnOrAllOfIt) {
  EXPECT_EQ(std::u16string(LogFileTail(u"D:\\exchsrvr\\mdbdata\\E00.log")), u"\\E00.log");
  EXPECT_EQ(std::u16string(LogFileTail(u"E00.log")), u"E00.log");
  EXPECT_EQ(std::u16string(LogFileTail(u"\\E00.log")), u"\\E00.log");
  EXPECT_EQ(std::u16string(LogFileTail(u"D:\\logs\\")), u"\\");
}

// The shared rule, as the restore applies it to the names it appends.
TEST(LogFileNameRule, RefusesNamesThatLeaveTheLogDirectory) {
  struct Case {
    const char16_t* stored;
    bool acceptable;
  };
  const Case cases[] = {
      {u"D:\\exchsrvr\\mdbdata\\E00.log", true},
      {u"E00.log", true},
      {u"\\\\server\\share\\E0000001.log", true},
      {u"", false},
      {u"D:\\logs\\", false},
      {u"D:\\logs\\.", false},
      {u"D:\\logs\\..", false},
      {u"D:\\logs\\...", false},  // Windows drops the trailing dots: no name is left
      {u".", false},
      {u"..", false},
      {u"D:\\logs\\a/../../x", false},
      {u"D:\\logs\\C:x", false},
      {u"C:E00.log", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarvex::IsAcceptableLogFileName(c.stored), c.acceptable)
        << std::string(c.stored, c.stored + std::u16string(c.stored).size());
  }
}

TEST(HasDriveLetter, WantsALetterAndItsColon) {
  EXPECT_TRUE(HasDriveLetter(u"D:\\x"));
  EXPECT_TRUE(HasDriveLetter(u"D:"));
  EXPECT_FALSE(HasDriveLetter(u"\\\\srv\\share"));
  EXPECT_FALSE(HasDriveLetter(u"D"));
  EXPECT_FALSE(HasDriveLetter(u""));
  EXPECT_FALSE(HasDriveLetter(nullptr));
}

TEST(FormatAdministrativeSharePath, PutsTheDriveOnTheServersShare) {
  std::u16string target;
  ASSERT_EQ(FormatAdministrativeSharePath(u"EXCH1", u"D:\\exchsrvr\\mdbdata\\priv1.edb", &target),
            kSOk);
  EXPECT_EQ(target, u"\\\\EXCH1\\D$\\exchsrvr\\mdbdata\\priv1.edb");
  ASSERT_EQ(FormatAdministrativeSharePath(u"EXCH1", u"C:", &target), kSOk);
  EXPECT_EQ(target, u"\\\\EXCH1\\C$");
}

TEST(FormatLogTarget, JoinsTheEnvironmentsPathAndTheOwnNameWithoutASeparator) {
  std::u16string target;
  ASSERT_EQ(FormatLogTarget(u"EXCH1", u"E:\\logs", u"D:\\old\\E00.log", &target), kSOk);
  EXPECT_EQ(target, u"\\\\EXCH1\\E$\\logs\\E00.log");
  ASSERT_EQ(FormatLogTarget(u"EXCH1", u"E:\\logs", u"E00.log", &target), kSOk);
  EXPECT_EQ(target, u"\\\\EXCH1\\E$\\logsE00.log");
}

TEST(FormatLogTarget, RefusesATargetPastThePathBuffer) {
  // "\\S\E$" is 6 units; the rest brings it to exactly 1023 units, then one more.
  const std::u16string fits = u"E:" + std::u16string(kPathBufferUnits - 1 - 6 - 4, u'x');
  std::u16string target;
  EXPECT_EQ(FormatLogTarget(u"S", fits.c_str(), u"\\a.l", &target), kSOk);
  EXPECT_EQ(target.size(), kPathBufferUnits - 1);
  EXPECT_EQ(FormatLogTarget(u"S", fits.c_str(), u"\\ab.l", &target), kHrFilenameExcedRange);
  EXPECT_EQ(target.size(), kPathBufferUnits);

  const std::u16string tooLong = u"D:" + std::u16string(kPathBufferUnits, u'y');
  EXPECT_EQ(FormatAdministrativeSharePath(u"S", tooLong.c_str(), &target), kHrFilenameExcedRange);
}

}  // namespace
}  // namespace tarvex::exchange2000
