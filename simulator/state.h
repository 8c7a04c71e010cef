// What outlives one conversation, kept in the server's directory because the libraries are
// unloaded between conversations and two processes may serve one server:
//   `<SERVER>/state.json`     log generations, fault-use counters, the libraries' records,
//                             read and written under the lock of `<SERVER>/state.lock`;
//   `<SERVER>/locks/*.lock`   operations in progress, each a file lock that its conversation
//                             holds, so the mark goes with the process that held it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "simulator/os_seam.h"

namespace tarvex::sim {

class StateStore {
 public:
  explicit StateStore(std::filesystem::path serverDirectory)
      : directory_(std::move(serverDirectory)) {}

  // Runs `change` on the state under the state lock and writes it back. A missing state is
  // an empty object. False when the state can't be locked, read or written.
  [[nodiscard]] bool Update(const std::function<void(nlohmann::json& state)>& change) const;
  [[nodiscard]] bool Read(nlohmann::json* state) const;

  // Counts one use of `call` and answers its number (1 for the first). Counts restart when
  // `faultsFingerprint` differs from the one they were counted under (the faults changed).
  // 0 when the state can't be updated.
  uint32_t CountUse(std::string_view call, uint64_t faultsFingerprint) const;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

inline constexpr const char* kStateFileName = "state.json";

// The generations of one log series that the server has written: closed logs first..last
// (first > last: none yet); the current log is generation last + 1.
struct LogSeriesState {
  uint32_t first = 1;
  uint32_t last = 0;
  uint32_t truncatedThrough = 0;  // the highest generation a backup truncated, 0 for none
};

std::string StorageGroupLogKey(uint64_t storageGroupId);  // "sg:<id>"
std::string ComponentLogKey(std::string_view component);  // "component:<name>"
LogSeriesState ReadLogSeries(const nlohmann::json& state, std::string_view key);
void WriteLogSeries(nlohmann::json& state, std::string_view key, const LogSeriesState& series);

// An operation in progress: the lock on `<SERVER>/locks/<name>.lock`.
class InProgressMark {
 public:
  // kTaken, or kBusy while any conversation of any process holds the mark.
  static os::FileLock::Result TryTake(const std::filesystem::path& serverDirectory,
                                      std::string_view name, std::unique_ptr<InProgressMark>* mark);
  // Whether someone holds it now (takes and drops it when free).
  static bool IsHeld(const std::filesystem::path& serverDirectory, std::string_view name);

 private:
  std::unique_ptr<os::FileLock> lock_;
};

}  // namespace tarvex::sim
