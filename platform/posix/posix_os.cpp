/*
 * Holds the process-wide Os instance and the two small calls for the clock and for standard
 * output.
 */
#include "platform/posix/posix_os.h"

#include <time.h>

#include <cstdio>
#include <mutex>

namespace tarvex {

Os& Os::Default() {
  // Never destroyed: worker threads may still use it while the process ends.
  static posix::PosixOs* const os = new posix::PosixOs;
  return *os;
}

}  // namespace tarvex

namespace tarvex::posix {

SystemTime PosixOs::GetSystemTimeUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  SystemTime time;
  // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

// The one lock covers both write and flush, so texts from different threads never mix.
void PosixOs::WriteStandardOutput(std::string_view text) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tarvex::posix
