// Lists and records that a library hands out. Each block is registered under the address the
// client sees; the library's free functions give it back here, which tells a double free, a
// foreign pointer and a free through the wrong function apart. Blocks that the client must
// free and still holds when the library is unloaded (or the process exits) are reported as
// client faults to the trace of the server they came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <string_view>
#include <unordered_map>

#include "simulator/trace.h"

namespace tarvex::sim {

enum class BlockKind {
  kRegisteredInfo,  // ESE: HrESEBackupRestoreGetRegistered, client frees
  kInstanceInfo,    // ESE: HrESEBackupPrepare, client frees
  kFileList,        // ESE: HrESEBackupGetLogAndPatchFiles, client frees (ESEBackupFree)
  kDestinations,    // ESE: HrESERestoreAddDatabase, the library's (released at HrESERestoreClose)
  kEnvironment,     // ESE: HrESERestoreGetEnvironment, client frees (ESERestoreFreeEnvironment)
  kDatabaseNames,   // EDB: HrBackupGetDatabaseNamesW, client frees (BackupFree)
  kBackupLogs,      // EDB: HrBackupGetBackupLogsW, client frees (BackupFree)
  kLocations,       // EDB: HrRestoreGetDatabaseLocationsW, client frees (BackupFree)
};

const char* BlockKindName(BlockKind kind);
bool ClientMustFree(BlockKind kind);

// What the library keeps for one block: derive and hold the memory the client sees.
class Block {
 public:
  virtual ~Block() = default;
};

template <class T>
class HeldBlock : public Block {
 public:
  T value;
};

class Allocations {
 public:
  enum class FreeResult { kFreed, kDoubleFree, kForeign, kWrongKind };

  // The library's own registry (each library links its own copy).
  static Allocations& Instance();
  ~Allocations();

  // Registers `block`, which the client reaches at `address`.
  void Add(const void* address, std::unique_ptr<Block> block, BlockKind kind,
           const std::filesystem::path& serverDirectory, std::string library, std::string origin);

  // Frees the block at `address` if its kind is one of `allowed`. Otherwise nothing is
  // freed and the answer tells why; *kind describes a block found, *serverDirectory is the
  // server of a block found or freed before (empty for a foreign pointer).
  FreeResult Free(const void* address, std::initializer_list<BlockKind> allowed, BlockKind* kind,
                  std::filesystem::path* serverDirectory);

  // Runs `use` on the live block at `address` under the registry's lock; false when none.
  bool With(const void* address, const std::function<void(Block&)>& use);

  size_t LiveCount(BlockKind kind);

  // Frees as `Free` does, and traces it: `line` (the free function's call) to the block's
  // server, and a client fault for a double free, a free through the wrong function, or a
  // foreign pointer (which names no server: traced to every server the library has served).
  FreeResult FreeTraced(const void* address, std::initializer_list<BlockKind> allowed,
                        std::string_view library, const TraceLine& line);

 private:
  struct Entry {
    std::unique_ptr<Block> block;
    BlockKind kind;
    std::filesystem::path serverDirectory;
    std::string library;
    std::string origin;
  };
  std::mutex mutex_;
  std::unordered_map<const void*, Entry> live_;
  std::unordered_map<const void*, std::filesystem::path> freed_;  // freed, by server
  std::set<std::filesystem::path> servers_;
};

}  // namespace tarvex::sim
