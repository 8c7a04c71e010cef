#include "platform/log.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os.h"

namespace tarvex {

void LogLine(std::string_view text) { LogLine(Os::Default(), text); }

void LogLine(Os& os, std::string_view text) {
  try {
    const SystemTime now = os.GetSystemTimeUtc();
    std::string line = FormatText("%4d-%02d-%02d %02d:%02d:%02d - ",
                                  {now.year, now.month, now.day, now.hour, now.minute, now.second});
    line.append(text);
    if (line.size() > UINT32_MAX) return;
    // Each line opens the log anew, so that nothing stays open between lines, and goes in
    // with one append: two threads or processes never split each other's lines.
    std::unique_ptr<File> log;
    if (os.OpenLog("Tarvex.log", &log) != win32::kSuccess || log == nullptr) return;
    uint32_t written = 0;
    (void)log->Write(line.data(), static_cast<uint32_t>(line.size()), &written);
  } catch (...) {
    // No memory for the line: it is lost, as with an unopenable log.
  }
}

}  // namespace tarvex
