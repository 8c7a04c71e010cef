// Reading back Tarvex.log in tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/unicode_text.h"

namespace tarvex::testing {

inline constexpr size_t kLogPrefixLength = 22;  // "YYYY-MM-DD hh:mm:ss - "

// True when `line` starts with "YYYY-MM-DD hh:mm:ss - " (digits where the letters are).
inline bool HasTimePrefix(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd - ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool ok = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

// The whole log of the current directory; empty when there is none.
inline std::string ReadLog() {
  // Read as the text file it is: its line ends are CR LF on Windows.
  std::ifstream in("Tarvex.log");
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log's lines without their time prefixes, each ended by "\n"; a line without a proper
// prefix is kept whole after a "!" so that comparisons fail on it: for checking that every
// line is an entry of its own.
inline std::string LoggedSingleLines() {
  std::string text;
  for (const std::string& line : SplitLines(ReadLog())) {
    text += HasTimePrefix(line) ? line.substr(kLogPrefixLength) : "!" + line;
    text += "\n";
  }
  return text;
}

// The text logged, with the time prefix taken off each entry; the further lines of an entry
// of several lines stay as they were written.
inline std::string LoggedText() {
  const std::string raw = ReadLog();
  std::string text;
  for (size_t at = 0; at < raw.size();) {
    if ((at == 0 || raw[at - 1] == '\n') && HasTimePrefix(raw.substr(at, kLogPrefixLength))) {
      at += kLogPrefixLength;
      continue;
    }
    text += raw[at++];
  }
  return text;
}

// The same as lines without their ends.
inline std::vector<std::string> LogLines() { return SplitLines(LoggedText()); }

// A name as a log line shows it: UTF-8, its control characters as \r, \n, \t or \xhh.
inline std::string EscapedForLog(const std::u16string& name) {
  std::u16string escaped;
  for (char16_t c : name) {
    if (c == u'\r') {
      escaped += u"\\r";
    } else if (c == u'\n') {
      escaped += u"\\n";
    } else if (c == u'\t') {
      escaped += u"\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      escaped.append(hex, hex + 4);
    } else {
      escaped += c;
    }
  }
  return Utf16ToUtf8(escaped);
}

inline void ClearLog() {
  std::error_code ignored;
  std::filesystem::remove("Tarvex.log", ignored);
}

}  // namespace tarvex::testing
