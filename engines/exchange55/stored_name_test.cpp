/*
 * Runs tables of stored names through SplitStoredName() and the functions that read its parts,
 * comparing each result with a written-out one. The names mix drives, both separators, odd dots
 * and missing parts. ParseLogNumber() is given bare file names, without a split.
 */
#include "engines/exchange55/stored_name.h"

#include <string>

#include <gtest/gtest.h>

namespace tarvex::exchange55 {
namespace {

struct SplitCase {
  std::u16string name;
  std::u16string drive, directory, fileName, extension;
};

TEST(StoredName, SplitsIntoDriveDirectoryNameAndExtension) {
  // The last dot after the last separator starts the extension: z.tar.gz gives z.tar and .gz,
  // while b.c/file has none. For ".." the first dot is the name and the second the extension.
  const SplitCase cases[] = {
      {u"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", u"C:", u"\\exchsrvr\\MDBDATA\\", u"PRIV", u".EDB"},
      {u"\\data\\logs\\EDB1F.LOG", u"", u"\\data\\logs\\", u"EDB1F", u".LOG"},
      {u"d:/a/b.c/file", u"d:", u"/a/b.c/", u"file", u""},
      {u"x\\y/z.tar.gz", u"", u"x\\y/", u"z.tar", u".gz"},
      {u"EDB.LOG", u"", u"", u"EDB", u".LOG"},
      {u"C:", u"C:", u"", u"", u""},
      {u"C:name", u"C:", u"", u"name", u""},
      {u"..", u"", u"", u".", u"."},
      {u"dir\\", u"", u"dir\\", u"", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const SplitCase& c : cases) {
    const StoredNameParts parts = SplitStoredName(c.name);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.fileName, c.fileName);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(StoredName, KeepsLongPartsWholeForTheChecks) {
  const std::u16string longName(300, u'a');
  const StoredNameParts parts = SplitStoredName(u"C:\\" + longName + u".LOG");
  EXPECT_EQ(parts.fileName.size(), 300u);
  EXPECT_EQ(CheckPartLength(parts.fileName), kHrFilenameExcedRange);
  // The limit itself, 255, is still accepted.
  EXPECT_EQ(CheckPartLength(std::u16string(255, u'a')), kSOk);
  EXPECT_EQ(CheckPartLength(std::u16string(256, u'a')), kHrFilenameExcedRange);
}

TEST(StoredName, RecognisesLogFilesWithoutRegardToCase) {
  // The extension must match whole, which rules out .LOGX, and it is the last one that counts, so
  // EDB1.LOG.OLD is no log. Edb.Log is one with nothing after the first three letters.
  const std::pair<std::u16string, bool> cases[] = {
      {u"EDB0A.LOG", true},  {u"edb0a.log", true}, {u"\\x\\Edb.Log", true},
      {u"EDB.LOGX", false},  {u"ED.LOG", false},   {u"PRIV.EDB", false},
      {u"XEDB1.LOG", false}, {u"EDB1", false},     {u"EDB1.LOG.OLD", false},
  };
  for (const auto& [name, isLog] : cases) {
    EXPECT_EQ(IsLogFileName(SplitStoredName(name)), isLog) << std::string(name.begin(), name.end());
  }
}

TEST(StoredName, ReadsLogNumbersAsUnsignedBase16) {
  // A 0x before a digit is skipped, so 0X2g gives 2; in 0xg the 0 is the number and reading stops
  // at the x. A minus wraps, but past 32 bits the sign no longer matters. In "- 1" the space after
  // the sign ends the reading before any digit.
  const std::pair<std::u16string, uint32_t> cases[] = {
      {u"EDB0A", 10},
      {u"edb0a", 10},
      {u"EDB", 0},
      {u"EDB1F", 0x1F},
      {u"EDB00021", 0x21},
      {u"EDB 7", 7},
      {u"EDB\t\n+1f", 0x1F},
      {u"EDB0x20", 0x20},
      {u"EDB0X2g", 2},
      {u"EDB0xg", 0},
      {u"EDBzz", 0},
      {u"EDB12q34", 0x12},
      {u"EDB-1", 0xFFFFFFFFu},
      {u"EDB-10", 0xFFFFFFF0u},
      {u"EDBFFFFFFFF", 0xFFFFFFFFu},
      {u"EDB100000000", 0xFFFFFFFFu},
      {u"EDB-100000000", 0xFFFFFFFFu},
      {u"EDB00000000000000001", 1},
      {u"EDB+", 0},
      {u"EDB- 1", 0},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(ParseLogNumber(name), number) << std::string(name.begin(), name.end());
  }
}

TEST(StoredName, BackupLogDirectoryDropsDriveAndOneTrailingBackslash) {
  // Of two trailing backslashes one remains, and a name without a directory gives an empty result.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\\data\\logs\\EDB1F.LOG", u"\\data\\logs"},
      {u"C:\\data\\logs\\EDB1F.LOG", u"\\data\\logs"},
      {u"C:\\data\\logs\\\\EDB1F.LOG", u"\\data\\logs\\"},
      {u"/data/logs/EDB1F.LOG", u"/data/logs/"},
      {u"EDB1F.LOG", u""},
  };
  for (const auto& [name, directory] : cases) {
    EXPECT_EQ(BackupLogDirectoryOf(SplitStoredName(name)), directory);
  }
}

TEST(StoredName, RefusesPlacedNamesThatAreNoFile) {
  // The colon in C:EDB1.LOG belongs to the drive and is not judged, while the one in EDB1.L:G is
  // part of the placed name and refused. The name .LOG has an empty fileName and is still
  // accepted.
  const std::pair<std::u16string, HRESULT> cases[] = {
      {u"\\logs\\", kHrInvalidName},
      {u"\\logs\\.", kHrInvalidName},
      {u"\\logs\\..", kHrInvalidName},
      {u"\\logs\\a:b.LOG", kHrInvalidName},
      {u"\\logs\\EDB1.L:G", kHrInvalidName},
      {u"\\logs\\...", kHrInvalidName},
      {u"\\logs\\.LOG", kSOk},
      {u"C:EDB1.LOG", kSOk},
      {u"\\logs\\EDB1.LOG", kSOk},
  };
  for (const auto& [name, result] : cases) {
    EXPECT_EQ(CheckPlacedFileName(SplitStoredName(name)), result)
        << std::string(name.begin(), name.end());
  }
}

}  // namespace
}  // namespace tarvex::exchange55
