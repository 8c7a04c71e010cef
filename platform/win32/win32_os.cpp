#include "platform/win32/win32_os.h"

#include <cstdio>
#include <mutex>

#include "platform/win32/windows_api.h"

namespace tarvex {

Os& Os::Default() {
  // Never destroyed: worker threads may still use it while the process ends.
  static win32::Win32Os* const os = new win32::Win32Os;
  return *os;
}

}  // namespace tarvex

namespace tarvex::win32 {

SystemTime Win32Os::GetSystemTimeUtc() {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  SystemTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.milliseconds = now.wMilliseconds;
  return time;
}

// Through the C runtime's stdout, as printf writes it (text mode: "\n" goes out as CR LF).
void Win32Os::WriteStandardOutput(std::string_view text) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tarvex::win32
