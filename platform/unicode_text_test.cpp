#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(Utf16ToUtf8Test, KeepsValidTextExactly) {
  const std::u16string text = u"plain \u00e9\u4e2d\U0001F600 end";
  const std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "plain \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 end");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\0')), std::string(1, '\0'));
}

TEST(Utf16ToUtf8Test, UnpairedSurrogatesBecomeReplacementCharacters) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xDBFF};
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 5)),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Utf8ToUtf16Test, IllFormedBytesBecomeReplacementCharacters) {
  struct {
    const char* bytes;
    std::u16string expected;
  } cases[] = {
      {"\xff", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},            // overlong
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xe4\xb8", u"\uFFFD"},                  // cut short at the end
      {"\xe4\xb8x", u"\uFFFDx"},
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
}

}  // namespace
}  // namespace tarvex
