#include "simulator/allocations.h"

#include <algorithm>
#include <vector>

#include "simulator/trace.h"

namespace tarvex::sim {

const char* BlockKindName(BlockKind kind) {
  switch (kind) {
    case BlockKind::kRegisteredInfo: return "registered info";
    case BlockKind::kInstanceInfo: return "instance info";
    case BlockKind::kFileList: return "log and patch file list";
    case BlockKind::kDestinations: return "destination list";
    case BlockKind::kEnvironment: return "restore environment";
    case BlockKind::kDatabaseNames: return "database name list";
    case BlockKind::kBackupLogs: return "backup log list";
    case BlockKind::kLocations: return "database locations list";
  }
  return "block";
}

bool ClientMustFree(BlockKind kind) { return kind != BlockKind::kDestinations; }

Allocations& Allocations::Instance() {
  static Allocations allocations;
  return allocations;
}

Allocations::~Allocations() {
  for (auto& [address, entry] : live_) {
    if (!ClientMustFree(entry.kind)) continue;
    TraceClientFault(entry.serverDirectory, entry.library, 0, client_fault::kNotFreed,
                     std::string(BlockKindName(entry.kind)) + " from " + entry.origin);
  }
}

void Allocations::Add(const void* address, std::unique_ptr<Block> block, BlockKind kind,
                      const std::filesystem::path& serverDirectory, std::string library,
                      std::string origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  freed_.erase(address);
  servers_.insert(serverDirectory);
  live_[address] =
      Entry{std::move(block), kind, serverDirectory, std::move(library), std::move(origin)};
}

Allocations::FreeResult Allocations::Free(const void* address,
                                          std::initializer_list<BlockKind> allowed, BlockKind* kind,
                                          std::filesystem::path* serverDirectory) {
  std::unique_ptr<Block> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(address);
  if (it == live_.end()) {
    auto freed = freed_.find(address);
    if (freed == freed_.end()) return FreeResult::kForeign;
    if (serverDirectory) *serverDirectory = freed->second;
    return FreeResult::kDoubleFree;
  }
  if (kind) *kind = it->second.kind;
  if (serverDirectory) *serverDirectory = it->second.serverDirectory;
  if (std::find(allowed.begin(), allowed.end(), it->second.kind) == allowed.end()) {
    return FreeResult::kWrongKind;
  }
  doomed = std::move(it->second.block);
  freed_[address] = it->second.serverDirectory;
  live_.erase(it);
  return FreeResult::kFreed;
}

bool Allocations::With(const void* address, const std::function<void(Block&)>& use) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(address);
  if (it == live_.end()) return false;
  use(*it->second.block);
  return true;
}

size_t Allocations::LiveCount(BlockKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& [address, entry] : live_) n += entry.kind == kind;
  return n;
}

}  // namespace tarvex::sim

namespace tarvex::sim {

Allocations::FreeResult Allocations::FreeTraced(const void* address,
                                                std::initializer_list<BlockKind> allowed,
                                                std::string_view library, const TraceLine& line) {
  BlockKind kind = BlockKind::kRegisteredInfo;
  std::filesystem::path server;
  FreeResult result = Free(address, allowed, &kind, &server);
  std::vector<std::filesystem::path> servers;
  if (!server.empty()) {
    servers.push_back(server);
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    servers.assign(servers_.begin(), servers_.end());
  }
  std::string call = line.text().substr(0, line.text().find('('));
  for (const auto& s : servers) {
    TraceCall(s, library, line);
    switch (result) {
      case FreeResult::kFreed: break;
      case FreeResult::kDoubleFree:
        TraceClientFault(s, library, 0, client_fault::kDoubleFree, call);
        break;
      case FreeResult::kForeign:
        TraceClientFault(s, library, 0, client_fault::kForeignFree, call);
        break;
      case FreeResult::kWrongKind:
        TraceClientFault(s, library, 0, client_fault::kWrongFree,
                         std::string(BlockKindName(kind)) + " given to " + call);
        break;
    }
  }
  return result;
}

}  // namespace tarvex::sim
