/*
 * Names the files of a log series, writes and deletes them, and keeps the stored state in step.
 * WriteNewLogs and TruncateLogs do their file work inside the state update, on a series read
 * there, so they start from the stored numbers and not from a caller's copy. ClosedLogsOnDisk
 * instead takes the range from the state it is given and keeps what the disk still holds.
 */
#include "simulator/logs.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "simulator/content.h"

namespace tarvex::sim {

namespace fs = std::filesystem;

std::string LogFileName(const LogSeries& logs, uint32_t generation) {
  char digits[16];
  // Pads to at least five uppercase hex digits: generation 26 with base name E00 gives
  // E000001A.log. Above 0xFFFFF the name grows, to eight digits at most.
  std::snprintf(digits, sizeof digits, "%05X", generation);
  return logs.baseName + digits + logs.extension;
}

std::string CurrentLogFileName(const LogSeries& logs) { return logs.baseName + logs.extension; }

std::string LogPath(const LogSeries& logs, uint32_t generation) {
  return logs.directory + "\\" + LogFileName(logs, generation);
}

std::string CurrentLogPath(const LogSeries& logs) {
  return logs.directory + "\\" + CurrentLogFileName(logs);
}

uint64_t LogContentKey(const ServerDescription& description, const LogSeries& logs,
                       uint32_t generation) {
  return ContentKey(description.contentSeed,
                    LogIdentity(logs.directory, logs.baseName, generation));
}

bool WriteNewLogs(const Server& server, const LogSeries& logs, std::string_view key, uint32_t count,
                  LogSeriesState* after, std::string* error) {
  fs::path current;
  // Checked before the update, so a bad directory leaves both state and disk unchanged.
  if (!server.HostPath(CurrentLogPath(logs), &current)) {
    *error = "bad log directory " + logs.directory;
    return false;
  }
  bool ok = true;
  bool updated = StateStore(server.directory()).Update([&](nlohmann::json& state) {
    LogSeriesState series = ReadLogSeries(state, key);
    for (uint32_t i = 0; i < count && ok; ++i) {
      uint32_t generation = series.last + 1;
      fs::path closed;
      ok = server.HostPath(LogPath(logs, generation), &closed) &&
           WriteContentFile(closed, LogContentKey(server.description(), logs, generation),
                            logs.size, error);
      // Advances only once the file is written. If the third of five fails, last has grown by two,
      // and that progress is stored below.
      if (ok) series.last = generation;
    }
    if (ok) {
      // The current log carries the content of the generation it will become. If last is now 8, it
      // is written as 9, and the next call closes 9 with the same bytes.
      ok = WriteContentFile(current, LogContentKey(server.description(), logs, series.last + 1),
                            logs.size, error);
    }
    WriteLogSeries(state, key, series);
    if (after) *after = series;
  });
  if (!updated) {
    *error = "cannot update the state of " + server.directory().string();
    return false;
  }
  return ok;
}

std::vector<uint32_t> ClosedLogsOnDisk(const Server& server, const LogSeries& logs,
                                       const LogSeriesState& series) {
  std::vector<uint32_t> generations;
  // The test for 0 ends the loop when g wraps past the largest uint32_t; a series whose first is 0
  // yields an empty list.
  for (uint32_t g = series.first; g <= series.last && g != 0; ++g) {
    fs::path file;
    std::error_code ec;
    if (server.HostPath(LogPath(logs, g), &file) && fs::is_regular_file(file, ec)) {
      generations.push_back(g);
    }
  }
  return generations;
}

bool TruncateLogs(const Server& server, const LogSeries& logs, std::string_view key,
                  const std::vector<uint32_t>& generations, std::string* error) {
  bool ok = true;
  bool updated = StateStore(server.directory()).Update([&](nlohmann::json& state) {
    LogSeriesState series = ReadLogSeries(state, key);
    for (uint32_t g : generations) {
      fs::path file;
      std::error_code ec;
      if (!server.HostPath(LogPath(logs, g), &file)) continue;
      // Removing a file that is already gone sets no error, so truncating a generation twice
      // succeeds.
      fs::remove(file, ec);
      if (ec) {
        *error = "cannot delete " + file.string();
        ok = false;
      }
      // The mark never moves back: generations 5 and 3 leave it at 5 in either order.
      series.truncatedThrough = std::max(series.truncatedThrough, g);
    }
    WriteLogSeries(state, key, series);
  });
  if (!updated) {
    *error = "cannot update the state of " + server.directory().string();
    return false;
  }
  return ok;
}

}  // namespace tarvex::sim
