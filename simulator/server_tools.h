// Making, changing and checking simulated servers: what `tarvex-sim` does, callable from
// tests without the tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/description.h"
#include "simulator/server.h"

namespace tarvex::sim {

struct CreateOptions {
  ServerKind kind = ServerKind::kExchange2000;
  std::string name;
  uint64_t seed = 1;
  // Exchange 2000
  uint32_t services = 1;
  uint32_t storageGroups = 1;         // per service
  uint32_t databases = 1;             // per storage group
  uint64_t databaseSize = 4u << 20;   // each .edb file (Exchange 5.5: each database file)
  uint64_t streamingSize = 1u << 20;  // each .stm file; 0: none
  bool circularLogging = false;
  bool mounted = true;
  RestoreWrites restoreWrites = RestoreWrites::kLibrary;
  // Exchange 5.5
  bool storeRunning = true;
  // Both
  uint32_t logs = 3;  // closed logs written at creation (besides the current log)
  uint64_t logSize = 1u << 20;
};

// The description that `CreateServer` would write for these options (change it, then pass it).
ServerDescription MakeDescription(const CreateOptions& options);

// Creates `<networkRoot>/<description.name>/` with its drives, database files, `logs` closed
// logs and the current log of each series, and the state. Refuses a server that exists.
[[nodiscard]] bool CreateServer(const std::filesystem::path& networkRoot,
                                const ServerDescription& description, uint32_t logs,
                                std::string* error);

// Writes `count` new logs in every log series of the server (or in the one of `group`: a
// storage group or component name; empty for all).
[[nodiscard]] bool AddLogs(const Server& server, uint32_t count, const std::string& group,
                           std::string* error);

// Mounts or dismounts the stores of a storage group (empty: every one).
[[nodiscard]] bool SetMounted(Server& server, bool mounted, const std::string& group,
                              std::string* error);
[[nodiscard]] bool SetStoreRunning(Server& server, bool running, std::string* error);
[[nodiscard]] bool SetRestoreWrites(Server& server, RestoreWrites writes, std::string* error);
[[nodiscard]] bool SetFaults(Server& server, std::vector<Fault> faults, std::string* error);

// Deletes the database files (at both places), the logs and the patch files; directories
// stay. Refused while the Exchange 5.5 store runs or an Exchange 2000 store is mounted.
[[nodiscard]] bool WipeServer(const Server& server, std::string* error);

struct CheckReport {
  uint32_t filesChecked = 0;
  std::vector<std::string> differences;  // one line each: "<drive path>: <what differs>"
  bool ok() const { return differences.empty(); }
};

// Compares every database file (at its restore place), every closed log the server ever
// wrote, truncated ones included, and each patch file of every storage group's last full
// backup (in the restore log path, where a restore puts it) with their expected content.
CheckReport CheckServer(const Server& server);

// A readable summary of a server (what `describe` prints).
std::string DescribeServer(const Server& server);

}  // namespace tarvex::sim
