// The faults of a server's description, as a library call meets them. Uses are counted (in
// the server's state, so across conversations and processes) only for calls that a fault
// names and only when the fault needs the count; every other call pays one lookup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/description.h"

namespace tarvex::sim {

struct CallFaults {
  struct ShortRead {
    uint32_t pieceSize;
    std::string file;  // empty: any file
  };
  bool fail = false;
  uint32_t code = 0;  // when fail: the code to answer (0: the library's own choice)
  uint32_t use = 0;   // the use number, when it was counted
  std::vector<ShortRead> shortReads;
  // Reads of `file` deliver at most this many bytes; 0: no limit.
  uint32_t PieceLimit(std::string_view file) const;
};

class FaultPlan {
 public:
  FaultPlan() = default;
  FaultPlan(std::vector<Fault> faults, std::filesystem::path serverDirectory);

  // At the start of `call`: counts its use when a fault needs it, sleeps for a slow fault
  // that hits (no lock of the caller should be held), and tells whether the call fails or
  // reads short.
  CallFaults Enter(std::string_view call) const;

  // Bytes that `file` delivers more (positive) or fewer (negative) than its announced size.
  int64_t SizeDelta(std::string_view file) const;
  // The offset of a byte whose page fails its checksum when read, if any.
  std::optional<uint64_t> ChecksumErrorAt(std::string_view file) const;
  // Entries that the destination list of `database` has more or fewer.
  int64_t DestinationDelta(std::string_view database) const;

  bool Names(std::string_view call) const;
  bool empty() const { return faults_.empty(); }

 private:
  std::vector<Fault> faults_;
  std::filesystem::path directory_;
  uint64_t fingerprint_ = 0;
};

// The size of the page that a checksum fault spoils.
inline constexpr uint64_t kPageSize = 4096;

}  // namespace tarvex::sim
