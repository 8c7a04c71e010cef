// What an Exchange 5.5 restore hands the server at registration, and the check of it that
// ends the restore: every database file and every log announced is present in full at the
// place the server's locations give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "simulator/description.h"
#include "simulator/server.h"

namespace tarvex::sim::edb {

struct MapEntry {
  std::string storedName;
  std::string restoredName;
};

struct Registration {
  std::optional<std::string> checkpointPath;
  std::optional<std::string> logPath;
  std::vector<MapEntry> map;
  std::optional<std::string> backupLogPath;
  uint32_t lowLog = 0;
  uint32_t highLog = 0;
};

nlohmann::json RegistrationToJson(const Registration& registration);

// The path of the location with `code` (the last entry with it wins, as a client reads the
// list), if the list has one.
std::optional<std::string> LocationPath(const Component& component, uint16_t code);

struct RestoreCheck {
  int32_t result = 0;
  std::vector<std::string> problems;
};

// The check at the end of a restore that the client reported as a success.
RestoreCheck CheckRestore(const Server& server, const Component& component,
                          const std::optional<Registration>& registration);

}  // namespace tarvex::sim::edb
