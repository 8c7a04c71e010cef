// A small Exchange 2000 stream for the layout tests: written with the writers, read back
// with the readers in the order that the restore reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/exchange2000_layout.h"
#include "format/testing/written_stream.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex::exchange2000::testing {

using Bytes = std::vector<uint8_t>;
using tarvex::testing::Field;
using tarvex::testing::WrittenStream;

// A multi-string of `entries`, with each NUL and the closing empty string.
std::u16string MultiString(const std::vector<std::u16string>& entries);

struct Database {
  std::array<uint8_t, 16> guid{};
  std::u16string name;
  std::u16string fileList;   // as a multi-string, every terminator included
  std::vector<Bytes> files;  // one per list entry
};

struct StorageGroup {
  std::u16string service;
  std::u16string instance;
  std::vector<Database> databases;
  std::u16string logList;
  std::vector<Bytes> logs;
};

bool operator==(const Database& a, const Database& b);
bool operator==(const StorageGroup& a, const StorageGroup& b);

// Two databases (files of 0, 1 and 16385 bytes) and two log files.
StorageGroup SmallStorageGroup();

// Writes `group` (file bytes in pieces of kPieceSize); every write must succeed.
WrittenStream WriteStream(const StorageGroup& group);

// Reads a whole stream as the restore does; the first failure is returned.
[[nodiscard]] HRESULT ReadStream(ByteSource& source, StorageGroup* group);

}  // namespace tarvex::exchange2000::testing
