/*
 * Checks the walk over a locations list, and the lookup built on it, against one shared list that
 * holds the code 130 twice and a code above 0xFF. Two short lists made in place cover the edges:
 * one without entries and one whose first path is empty.
 */
#include "engines/exchange55/locations.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tarvex::exchange55 {
namespace {

// 130 the log directory, 131 the checkpoint path, two file codes, a second 130.
const std::u16string kList = std::u16string(
                                 u"\x82"
                                 u"C:\\logs\0",
                                 9) +
                             std::u16string(
                                 u"\x83"
                                 u"C:\\chk\0",
                                 8) +
                             std::u16string(
                                 u"\x01"
                                 u"C:\\PRIV.EDB\0",
                                 13) +
                             std::u16string(
                                 u"\x0102"
                                 u"C:\\PUB.EDB\0",
                                 12) +
                             std::u16string(
                                 u"\x82"
                                 u"D:\\later\0",
                                 10) +
                             std::u16string(1, u'\0');

TEST(Locations, VisitsEveryEntryInListOrder) {
  std::vector<std::pair<uint16_t, std::u16string>> seen;
  // A plain pointer is enough: the walk ends at the entry with code 0, not at the first NUL.
  ForEachLocation(kList.c_str(),
                  [&](uint16_t code, const char16_t* path) { seen.emplace_back(code, path); });
  const std::vector<std::pair<uint16_t, std::u16string>> expected = {{130, u"C:\\logs"},
                                                                     {131, u"C:\\chk"},
                                                                     {1, u"C:\\PRIV.EDB"},
                                                                     {0x102, u"C:\\PUB.EDB"},
                                                                     {130, u"D:\\later"}};
  EXPECT_EQ(seen, expected);
}

TEST(Locations, FindsTheFirstEntryWithAllSixteenBits) {
  // 130 stands twice in the list and gives the earlier path. The codes 2 and 0x101 share their low
  // byte with the entries 0x102 and 1, so a comparison of 8 bits would find them wrongly. 0 ends
  // the list and is no entry's code.
  const std::pair<uint16_t, const char16_t*> cases[] = {
      {130, u"C:\\logs"}, {131, u"C:\\chk"}, {1, u"C:\\PRIV.EDB"}, {0x102, u"C:\\PUB.EDB"},
      {2, nullptr},       {0x101, nullptr},  {0, nullptr},
  };
  for (const auto& [code, path] : cases) {
    const char16_t* found = FindLocation(kList.c_str(), code);
    if (path == nullptr) {
      EXPECT_EQ(found, nullptr) << code;
    } else {
      ASSERT_NE(found, nullptr) << code;
      EXPECT_EQ(std::u16string(found), path);
    }
  }
}

TEST(Locations, EmptyAndNullListsHaveNoEntries) {
  const char16_t empty[] = {0};
  EXPECT_EQ(FindLocation(empty, 130), nullptr);
  EXPECT_EQ(FindLocation(nullptr, 130), nullptr);
  int visits = 0;
  ForEachLocation(empty, [&](uint16_t, const char16_t*) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST(Locations, AnEntryWithAnEmptyPathIsStillAnEntry) {
  // Six units: code 5, the NUL of its empty path, code 0x82 (130), "L", its NUL and the closing 0.
  // The length is given because the string would otherwise end at the first NUL.
  const std::u16string list = std::u16string(
      u"\x05\0\x82"
      u"L\0\0",
      6);
  const char16_t* found = FindLocation(list.c_str(), 5);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::u16string(found), u"");
  EXPECT_EQ(std::u16string(FindLocation(list.c_str(), 130)), u"L");
}

}  // namespace
}  // namespace tarvex::exchange55
