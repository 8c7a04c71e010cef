// What a simulated server is: the description file `<SERVER>/server.json`, read and written
// through nlohmann-json. Paths are Windows drive paths of the server's own drives
// ("D:\exchsrvr\mdbdata\priv1.edb"). simulator/README.md documents the format.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvex::sim {

enum class ServerKind { kExchange2000, kExchange55 };

using Guid = std::array<uint8_t, 16>;  // as Windows lays a GUID out in memory

struct DatabaseFile {
  std::string path;  // drive path
  uint64_t size = 0;
  std::string restorePath;  // where a restore puts it instead of `path`; empty: `path`
  uint16_t typeCode = 0;    // Exchange 5.5 only
  const std::string& RestorePlace() const { return restorePath.empty() ? path : restorePath; }
};

// A storage group's or a component's logs: `<directory>\<baseName><5 hex digits><extension>`
// for each closed generation, `<directory>\<baseName><extension>` for the current log.
struct LogSeries {
  std::string directory;  // drive path, no trailing separator
  std::string baseName;   // "E00", "EDB"
  std::string extension;  // ".log", ".LOG"
  uint64_t size = 1 << 20;
  uint16_t typeCode = 0;  // Exchange 5.5 only: has bit 0x20
};

struct Database {
  std::string name;
  Guid guid{};
  std::vector<DatabaseFile> files;
};

struct StorageGroup {
  std::string name;  // the instance name
  uint64_t id = 0;
  LogSeries logs;
  bool circularLogging = false;
  bool mounted = true;
  std::string restoreLogPath;  // the restore environment's log path; empty: logs.directory
  std::vector<Database> databases;
  const std::string& RestoreLogPath() const {
    return restoreLogPath.empty() ? logs.directory : restoreLogPath;
  }
};

struct Service {
  std::string annotation;
  std::string displayName;
  std::vector<StorageGroup> storageGroups;
};

struct Location {
  uint16_t code = 0;
  std::string path;
};

struct Component {
  std::string name;  // "Exchange MDB Database" or "Exchange DS Database"
  std::vector<DatabaseFile> files;
  LogSeries logs;
  std::string checkpointPath;  // location 131; empty: logs.directory
  // The restore locations list; when absent it is made from the component: 130 (log
  // directory), 131 (checkpoint path), then one entry per file (type code, restore place).
  std::optional<std::vector<Location>> locations;
  std::vector<Location> Locations() const;
};

enum class FaultKind {
  kFail,          // the call answers `code`
  kSlow,          // the call sleeps `milliseconds`, then answers
  kShortRead,     // reads deliver at most `pieceSize` bytes
  kSizeMismatch,  // `file` delivers `delta` bytes more (or fewer) than announced at open
  kChecksum,      // reading the page of `file` that holds byte `offset` fails
  kDestinations,  // the destination list of `database` has `delta` entries more (or fewer)
};

struct Fault {
  FaultKind kind = FaultKind::kFail;
  std::string call;           // kFail, kSlow, kShortRead: an export's name
  uint32_t use = 1;           // the first use (1-based, counted per call name) it hits
  bool thereafter = false;    // and every later use
  uint32_t code = 0;          // kFail
  uint32_t milliseconds = 0;  // kSlow
  uint32_t pieceSize = 0;     // kShortRead
  std::string file;           // kSizeMismatch, kChecksum; optional filter of kShortRead
  int64_t delta = 0;          // kSizeMismatch, kDestinations
  uint64_t offset = 0;        // kChecksum
  std::string database;       // kDestinations: a database (Exchange 2000) by name
};

enum class RestoreWrites {
  kLibrary,  // HrESERestoreOpenFile opens the file and takes HrESERestoreWriteFile
  kClient,   // HrESERestoreOpenFile answers 0xC7FF0FA5: the client writes through X$
};

struct ServerDescription {
  ServerKind kind = ServerKind::kExchange2000;
  std::string name;
  uint64_t contentSeed = 1;
  // Exchange 2000
  std::vector<Service> services;
  RestoreWrites restoreWrites = RestoreWrites::kLibrary;
  // Exchange 5.5
  std::vector<Component> components;
  bool storeRunning = false;

  std::vector<Fault> faults;

  StorageGroup* FindStorageGroup(uint64_t id);
  const StorageGroup* FindStorageGroup(uint64_t id) const;
  const Component* FindComponent(std::string_view name) const;
};

inline constexpr const char* kDescriptionFileName = "server.json";

void to_json(nlohmann::json& j, const ServerDescription& d);
// Throws nlohmann::json::exception or std::invalid_argument on a malformed description.
void from_json(const nlohmann::json& j, ServerDescription& d);

// Reads `<serverDirectory>/server.json`. False with a reason on failure.
[[nodiscard]] bool LoadDescription(const std::filesystem::path& serverDirectory,
                                   ServerDescription* description, std::string* error);
// Writes it (through a temporary file and a rename, so readers never see half a file).
[[nodiscard]] bool SaveDescription(const std::filesystem::path& serverDirectory,
                                   const ServerDescription& description, std::string* error);

std::string FormatGuid(const Guid& guid);
std::optional<Guid> ParseGuid(std::string_view text);

// The drive path of the patch file that a full backup makes for a database, and its size.
std::string PatchFilePath(const Database& database);
inline constexpr uint64_t kPatchFileSize = 8192;

}  // namespace tarvex::sim
