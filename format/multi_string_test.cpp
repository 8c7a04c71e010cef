/*
 * Checks the measuring functions on null, empty, one-entry and two-entry lists, and the step from
 * one entry to the next.
 */
#include "format/multi_string.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(MultiStringTest, LengthsCountEveryTerminator) {
  // The explicit length keeps the embedded NULs, at which a plain literal would be cut: 9 units, 9
  // units and the closing NUL make 19.
  const std::u16string two(u"C:\\a.edb\0D:\\b.stm\0\0", 19);
  const struct {
    const char16_t* text;
    uint64_t stringUnits;
    uint64_t multiUnits;
    uint32_t count;
  } cases[] = {
      {nullptr, 1, 1, 0},
      {u"", 1, 1, 0},
      {u"abc\0", 4, 5, 1},  // the literal adds the closing NUL
      {two.c_str(), 9, 19, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.multiUnits);
    EXPECT_EQ(StringUnits(c.text), c.stringUnits);
    EXPECT_EQ(MultiStringUnits(c.text), c.multiUnits);
    EXPECT_EQ(MultiStringCount(c.text), c.count);
  }
}

TEST(MultiStringTest, NextEntryWalksToTheClosingEmptyString) {
  const std::u16string list(u"one\0two\0\0", 9);
  const char16_t* second = NextMultiStringEntry(list.c_str());
  EXPECT_EQ(std::u16string(second), u"two");
  const char16_t* end = NextMultiStringEntry(second);
  // Two entries of 4 units each put the closing NUL at index 8.
  EXPECT_EQ(end, list.c_str() + 8);
  EXPECT_EQ(*end, u'\0');
}

}  // namespace
}  // namespace tarvex
