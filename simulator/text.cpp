/*
 * Small text helpers: case folding, UTF-8 and UTF-16 conversion, double-null-terminated lists, and
 * codes and drive letters in paths. They keep no state, and bad input shows in the result
 * (nullopt, an empty list or 0).
 */
#include "simulator/text.h"

#include <charconv>
#include <cstdio>

#include "platform/unicode_text.h"

namespace tarvex::sim {

// Folds only A to Z, whatever the locale; the bytes of non-ASCII UTF-8 characters pass unchanged.
std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ToUtf8(std::u16string_view text) { return tarvex::Utf16ToUtf8(text); }
std::u16string ToUtf16(std::string_view text) { return tarvex::Utf8ToUtf16(text); }

std::optional<std::string> ToUtf8(const char16_t* text) {
  if (!text) return std::nullopt;
  return tarvex::Utf16ToUtf8(std::u16string_view(text));
}

std::vector<std::u16string> SplitMultiString(const char16_t* list) {
  std::vector<std::u16string> entries;
  if (!list) return entries;
  while (*list) {
    std::u16string_view entry(list);
    entries.emplace_back(entry);
    // Steps over the entry and its null. For `A\0BC\0\0` the steps are 2 and 3, ending on the
    // final null that stops the loop.
    list += entry.size() + 1;
  }
  return entries;
}

// No entries give a single null. An empty entry would read back as the end of the list, hiding
// those after it.
std::u16string JoinMultiString(const std::vector<std::u16string>& entries) {
  std::u16string out;
  for (const auto& e : entries) {
    out += e;
    out.push_back(u'\0');
  }
  out.push_back(u'\0');
  return out;
}

std::string HexCode(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

std::optional<uint32_t> ParseCode(std::string_view text) {
  int base = 10;
  // The size test leaves a bare `0x` to the decimal branch, where parsing stops at the x and the
  // text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used, so `12a` fails. The 64-bit value lets 4294967296 parse and then
  // be refused as too large.
  if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

char DriveLetter(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    // Answers in upper case: `c:\x` gives C, while a path without a drive gives 0.
    return static_cast<char>(path[0] >= 'a' ? path[0] - 'a' + 'A' : path[0]);
  }
  return 0;
}

}  // namespace tarvex::sim
