// A log series on disk: the server writes new generations, a backup lists the closed ones
// and truncation deletes them. The generations written so far live in the state (state.h),
// so that `check` knows every log the server ever wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/description.h"
#include "simulator/server.h"
#include "simulator/state.h"

namespace tarvex::sim {

// "E0000001.log" for generation 1; the current log "E00.log".
std::string LogFileName(const LogSeries& logs, uint32_t generation);
std::string CurrentLogFileName(const LogSeries& logs);
// The drive path of a log (`directory` + "\" + name).
std::string LogPath(const LogSeries& logs, uint32_t generation);
std::string CurrentLogPath(const LogSeries& logs);

// The content key of a generation (the current log holds generation last + 1).
uint64_t LogContentKey(const ServerDescription& description, const LogSeries& logs,
                       uint32_t generation);

// The server writes `count` new logs: each time the current log is closed as generation
// last + 1 and a new current log begins. `count` 0 only makes sure the current log is there.
// On success *after holds the series' new state.
[[nodiscard]] bool WriteNewLogs(const Server& server, const LogSeries& logs, std::string_view key,
                                uint32_t count, LogSeriesState* after, std::string* error);

// The closed generations of the series that exist on disk now, lowest first.
std::vector<uint32_t> ClosedLogsOnDisk(const Server& server, const LogSeries& logs,
                                       const LogSeriesState& series);

// Deletes the given generations (as truncation after a backup does) and records the highest
// as truncated. The current log stays.
[[nodiscard]] bool TruncateLogs(const Server& server, const LogSeries& logs, std::string_view key,
                                const std::vector<uint32_t>& generations, std::string* error);

}  // namespace tarvex::sim
