// The Exchange 2000 stream layout (version word 2000): one storage group as its names, a
// record per database, each database file, then the log files. The header types hold the
// decoded fields; Encode and Decode give their stored little-endian bytes.
#pragma once

#include <array>
#include <cstdint>

namespace tarvex::exchange2000 {

inline constexpr uint32_t kVersionWord = 2000;

inline constexpr uint32_t kStreamSignature = 0x4B414260;    // "`BAK"
inline constexpr uint32_t kDatabaseSignature = 0x4B414260;  // the same as the stream's
inline constexpr uint32_t kFileSignature = 0x4C494660;      // "`FIL"
inline constexpr uint32_t kLogSignature = 0x474F4C60;       // "`LOG"
inline constexpr uint32_t kLayoutVersion = 1;

// File bytes are read back in pieces of at most this size, each required whole.
inline constexpr uint32_t kPieceSize = 16384;

// What a reader accepts and a writer produces. No real storage group comes near them; a
// stream beyond them is corrupt.
inline constexpr uint32_t kMaxNameUnits = 32768;    // service, instance, database name
inline constexpr uint32_t kMaxListUnits = 1048576;  // a file list or the log list
inline constexpr uint32_t kMaxDatabases = 1024;

struct StreamHeader {
  static constexpr uint32_t kSize = 20;
  uint32_t signature = 0;
  uint32_t layoutVersion = 0;
  uint32_t serviceNameLength = 0;   // units, NUL included
  uint32_t instanceNameLength = 0;  // units, NUL included
  uint32_t databaseCount = 0;
};

struct DatabaseHeader {
  static constexpr uint32_t kSize = 28;
  uint32_t signature = 0;
  std::array<uint8_t, 16> guid{};
  uint32_t nameLength = 0;      // units of the name stored as a multi-string of one string
  uint32_t fileListLength = 0;  // units of the file list, every terminator included
};

struct FileHeader {
  static constexpr uint32_t kSize = 16;
  uint32_t signature = 0;
  uint32_t reserved = 0;
  uint64_t fileSize = 0;
};

struct LogHeader {
  static constexpr uint32_t kSize = 8;
  uint32_t signature = 0;
  uint32_t logListLength = 0;  // units of the log list, every terminator included
};

void Encode(const StreamHeader& header, uint8_t (&bytes)[StreamHeader::kSize]);
void Encode(const DatabaseHeader& header, uint8_t (&bytes)[DatabaseHeader::kSize]);
void Encode(const FileHeader& header, uint8_t (&bytes)[FileHeader::kSize]);
void Encode(const LogHeader& header, uint8_t (&bytes)[LogHeader::kSize]);

void Decode(const uint8_t (&bytes)[StreamHeader::kSize], StreamHeader* header);
void Decode(const uint8_t (&bytes)[DatabaseHeader::kSize], DatabaseHeader* header);
void Decode(const uint8_t (&bytes)[FileHeader::kSize], FileHeader* header);
void Decode(const uint8_t (&bytes)[LogHeader::kSize], LogHeader* header);

}  // namespace tarvex::exchange2000
