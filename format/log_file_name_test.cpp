/*
 * Runs the name rule, the set of names already taken and the path splitter against shared tables
 * of file names, so that one table serves both the bare name and the same name at the end of a
 * stored path. The set tests depend on call order: a name is added first, then what must collide
 * with it.
 */
#include "format/log_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "format/testing/file_names.h"
#include "platform/unicode_text.h"

namespace tarvex {
namespace {

using testing::AcceptedFileNames;
using testing::RefusedFileNames;
using testing::SameFileNames;

TEST(FileNameRule, RefusesNamesThatWindowsWouldAliasOrDivert) {
  for (const std::u16string& name : RefusedFileNames()) {
    EXPECT_FALSE(IsAcceptableFileName(name)) << Utf16ToUtf8(name);
    // As the last part of a stored path, too.
    EXPECT_FALSE(IsAcceptableLogFileName((u"C:\\logs\\" + name).c_str())) << Utf16ToUtf8(name);
  }
}

TEST(FileNameRule, KeepsOrdinaryNames) {
  for (const std::u16string& name : AcceptedFileNames()) {
    EXPECT_TRUE(IsAcceptableFileName(name)) << Utf16ToUtf8(name);
    EXPECT_TRUE(IsAcceptableLogFileName((u"C:\\logs\\" + name).c_str())) << Utf16ToUtf8(name);
  }
}

TEST(FileNameSet, ARepeatWithoutRegardToCaseIsRefused) {
  for (const auto& [first, second] : SameFileNames()) {
    FileNameSet names;
    EXPECT_EQ(names.Add(first), kSOk) << Utf16ToUtf8(first);
    EXPECT_EQ(names.Add(second), kHrInvalidName) << Utf16ToUtf8(second);
    EXPECT_EQ(names.Add(first), kHrInvalidName) << Utf16ToUtf8(first);
    // Clearing forgets the first name, so the second can now be added: it was refused as a repeat,
    // not for its own spelling.
    names.Clear();
    EXPECT_EQ(names.Add(second), kSOk) << Utf16ToUtf8(second);
  }
  FileNameSet names;
  for (const std::u16string& name : AcceptedFileNames()) {
    EXPECT_EQ(names.Add(name), kSOk) << Utf16ToUtf8(name);
  }
}

TEST(PlacedFileName, IsWhatFollowsADriveAndTheLastSeparator) {
  EXPECT_EQ(PlacedFileName(u"C:\\exchsrvr\\MDBDATA\\EDB00001.LOG"), u"EDB00001.LOG");
  EXPECT_EQ(PlacedFileName(u"/data/logs/edb1.log"), u"edb1.log");
  EXPECT_EQ(PlacedFileName(u"C:EDB1.LOG"), u"EDB1.LOG");
  EXPECT_EQ(PlacedFileName(u"EDB1.LOG"), u"EDB1.LOG");
  EXPECT_EQ(PlacedFileName(u"\\logs\\"), u"");
  // A drive prefix is dropped just at the start of the text; after a separator, D: stays in the
  // name.
  EXPECT_EQ(PlacedFileName(u"\\logs\\D:x"), u"D:x");
}

}  // namespace
}  // namespace tarvex
