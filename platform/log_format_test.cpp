#include "platform/log_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

std::string Format(const FormatCase& c) {
  // FormatText takes an initializer_list; spell out the arities the table uses.
  const auto& a = c.args;
  switch (a.size()) {
    case 0: return FormatText(c.format, {});
    case 1: return FormatText(c.format, {a[0]});
    case 2: return FormatText(c.format, {a[0], a[1]});
    case 3: return FormatText(c.format, {a[0], a[1], a[2]});
    default: return FormatText(c.format, {a[0], a[1], a[2], a[3]});
  }
}

TEST(FormatTextTest, ConvertsAsPrintfDoes) {
  const int32_t failure = static_cast<int32_t>(0x80070485u);
  const char16_t wide[] = u"Gr\u00fc\u00dfe \U0001F600";
  const std::string longText(300, 'm');
  const std::string that =
      "that";  // FormatArg keeps the pointer: the string must outlive the table
  const FormatCase cases[] = {
      {"plain text\n", {}, "plain text\n"},
      {"%d|%i|%u", {-42, 7, 42u}, "-42|7|42"},
      {"%08x", {failure}, "80070485"},
      {"%08X", {0x1f}, "0000001F"},
      {"%x", {-1}, "ffffffff"},
      {"%02x%02x", {uint8_t{0xa}, uint8_t{0xff}}, "0aff"},
      {"%5d|%-5d|%05d", {42, 42, -42}, "   42|42   |-0042"},
      {"%+d|% d|%+d", {5, 5, -5}, "+5| 5|-5"},
      {"%#x|%#X|%#o|%#x", {255, 255, 8, 0}, "0xff|0XFF|010|0"},
      {"%.3d|%8.3d|%.0d|", {7, -7, 0}, "007|    -007||"},
      {"%*d|%-*d|", {4, 1, 3, 2}, "   1|2  |"},
      {"%I64u", {uint64_t{18446744073709551615u}}, "18446744073709551615"},
      {"%I64d", {int64_t{-9000000000}}, "-9000000000"},
      {"%I64x", {uint64_t{0x123456789abcdef0}}, "123456789abcdef0"},
      {"%I64u", {-1}, "18446744073709551615"},
      {"%lu|%ld|%llu", {4000000000u, -3L, 5ull}, "4000000000|-3|5"},
      {"%hu|%hd|%hhx", {65537, 65535, 0x1ff}, "1|-1|ff"},
      {"%d", {uint32_t{0xFFFFFFFF}}, "-1"},
      {"%c%c", {'o', 'k'}, "ok"},
      {"%lc", {char16_t{0xe9}}, "\xc3\xa9"},
      {"%s and %s", {"this", that}, "this and that"},
      {"[%6s|%-6s]", {"ab", "cd"}, "[    ab|cd    ]"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%.200s", {longText}, nullptr},  // checked below
      {"%ls",
       {wide},
       "Gr\xc3\xbc\xc3\x9f"
       "e \xf0\x9f\x98\x80"},
      {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
      {"%ls", {static_cast<const char16_t*>(nullptr)}, "(null)"},
      {"100%%", {}, "100%"},
      {"%d %s", {"text", 5}, " "},  // a number for %s, a string for %d: nothing
      {"%d|%s|%u", {1}, "1||"},     // missing arguments print nothing
      {"%y%d", {3}, "%y3"},         // unknown conversions stay as written
      {"end %", {}, "end %"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    std::string result = Format(c);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, std::string(200, 'm'));
    } else {
      EXPECT_EQ(result, c.expected);
    }
  }
}

TEST(FormatTextTest, PrecisionNeverSplitsACharacter) {
  // "é" is two bytes: a cut inside it would leave invalid UTF-8 for the Java side.
  EXPECT_EQ(FormatText("%.2s", {"a\xc3\xa9"}), "a");
  EXPECT_EQ(FormatText("%.3s", {"a\xc3\xa9"}), "a\xc3\xa9");
}

}  // namespace
}  // namespace tarvex
