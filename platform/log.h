// The log file "Tarvex.log" in the current directory; its lines are formatted as
// log_format.h says.
#pragma once

#include <string_view>

#include "platform/log_format.h"

namespace tarvex {

class Os;

// Appends "<UTC time> - " and the text to "Tarvex.log" in the current directory, in one
// append write of its own: lines of two threads or processes never mix, and no lock is held
// while a line is built or written. A log that can't be opened (or is no plain file) drops
// the line. Never throws.
void LogLine(std::string_view text);
// The same through another Os (a test's).
void LogLine(Os& os, std::string_view text);

// Never throws: a line that can't be built (no memory) is dropped like an unopenable log.
template <typename... Args>
void LogMessage(const char* format, const Args&... args) {
  try {
    LogLine(FormatLogText(format, {FormatArg(args)...}));
  } catch (...) {
  }
}

}  // namespace tarvex
