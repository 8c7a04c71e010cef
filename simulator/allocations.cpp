#include "simulator/allocations.h"

#include <algorithm>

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
  live_[address] = Entry{std::move(block), kind, serverDirectory, std::move(library),
                         std::move(origin)};
}

Allocations::FreeResult Allocations::Free(const void* address,
                                          std::initializer_list<BlockKind> allowed, BlockKind* kind,
                                          std::filesystem::path* serverDirectory) {
  std::unique_ptr<Block> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(address);
  if (it == live_.end()) {
    return freed_.count(address) ? FreeResult::kDoubleFree : FreeResult::kForeign;
  }
  if (kind) *kind = it->second.kind;
  if (serverDirectory) *serverDirectory = it->second.serverDirectory;
  if (std::find(allowed.begin(), allowed.end(), it->second.kind) == allowed.end()) {
    return FreeResult::kWrongKind;
  }
  doomed = std::move(it->second.block);
  live_.erase(it);
  freed_.insert(address);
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
