// For tests of the layouts' log lines: the texts logged to Tarvex.log in the current
// directory (a ScopedTestDirectory), without their time prefixes.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace tarvex::testing {

// True for "dddd-dd-dd dd:dd:dd - " at `at`.
inline bool IsTimePrefix(const std::string& text, size_t at) {
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd - ";
  if (text.size() - at < sizeof kShape - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const char c = text[at + i];
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) {
      return false;
    }
  }
  return true;
}

inline std::string LoggedText() {
  // Read as the text file it is: its line ends are CR LF on Windows.
  std::ifstream file("Tarvex.log");
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t at = 0; at < raw.size();) {
    if ((at == 0 || raw[at - 1] == '\n') && IsTimePrefix(raw, at)) {
      at += 22;
      continue;
    }
    text += raw[at++];
  }
  return text;
}

inline void ClearLog() {
  std::error_code ignored;
  std::filesystem::remove("Tarvex.log", ignored);
}

}  // namespace tarvex::testing
