#include "platform/posix/reg_file.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::posix {
namespace {

constexpr char kKey[] = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n";

struct Parsed {
  bool ok = false;
  std::string problem;
  RegistryImage image;
  // The data of SOFTWARE's value `name`, as bytes.
  std::string Data(const std::string& name) const {
    auto key = image.find("SOFTWARE");
    if (key == image.end()) return "<no key>";
    auto value = key->second.values.find(name);
    if (value == key->second.values.end()) return "<no value>";
    return std::string(value->second.data.begin(), value->second.data.end());
  }
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  parsed.ok = ParseRegistryFile(text, &parsed.image, &parsed.problem);
  return parsed;
}

TEST(RegFileTest, ALoneContinuationBeforeAnEmptyLineIsABadValueLine) {
  for (const char* body : {"\\\n\n", "\\\n", "  \\  \n\n\"A\"=\"1\"\n"}) {
    SCOPED_TRACE(body);
    const Parsed parsed = Parse(std::string(kKey) + body);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.problem, "bad value line at line 3");
    EXPECT_TRUE(parsed.image.empty());
  }
}

// A final backslash continues the line only outside a quoted string; inside one it is text
// or escapes the character after it.
TEST(RegFileTest, ContinuationsFollowTheQuotingOfEverythingBefore) {
  struct Case {
    const char* body;
    bool ok;
    std::string data;  // of value "A"
  };
  const Case cases[] = {
      {"\"A\"=hex:01,\\\n  02,\\\n03\n", true, "\x01\x02\x03"},
      {"\"A\"=hex:01,\\\n\\\n02\n", true, "\x01\x02"},
      {"\"A\"=\"a\\\nb\"\n", false, ""},     // inside the string: no continuation
      {"\"A\"=\"q\\\"\\\n\"\n", false, ""},  // an escaped quote keeps it inside
      {"\"A\"=\"x\\\\\"\n", true, std::string("x\0\\\0\0\0", 6)},  // UTF-16LE "x\\"
      {"\"B\\\\\"=hex:05,\\\n06\n\"A\"=hex:07\n", true, "\x07"},   // a name ending in "\\"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Parsed parsed = Parse(std::string(kKey) + c.body);
    EXPECT_EQ(parsed.ok, c.ok) << parsed.problem;
    if (c.ok) {
      EXPECT_EQ(parsed.Data("A"), c.data);
    }
  }
}

// Each continuation adds its piece once; the whole value is not scanned again per line.
TEST(RegFileTest, AHundredThousandContinuationLinesMakeOneValue) {
  constexpr size_t kLines = 100000;
  std::string text = std::string(kKey) + "\"A\"=hex:";
  std::string expected;
  for (size_t i = 0; i < kLines; ++i) {
    text += "2a,\\\n  ";
    expected += '*';
  }
  text += "2b\n";
  expected += '+';
  const Parsed parsed = Parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.problem;
  EXPECT_EQ(parsed.Data("A"), expected);
}

}  // namespace
}  // namespace tarvex::posix
