// The Exchange 5.5 stream layout (version word 55): one component as its name, each
// database file, then the log files; a file element carries its own name. The header types
// hold the decoded fields; Encode and Decode give their stored little-endian bytes.
#pragma once

#include <cstdint>

namespace tarvex::exchange55 {

inline constexpr uint32_t kVersionWord = 55;

inline constexpr uint32_t kStreamSignature = 0x4B4142FF;  // FF "BAK"
inline constexpr uint32_t kFileSignature = 0x4C4946FF;    // FF "FIL"
inline constexpr uint32_t kLogSignature = 0x474F4CFF;     // FF "LOG"
inline constexpr uint32_t kLayoutVersion = 2;             // written; any is read

// File bytes move in pieces of at most this size (the streams' chunk size).
inline constexpr uint32_t kPieceSize = 65536;

// Type code bits: the file goes into the server's log directory when no location has its
// code; the file's place is not matched exactly (it goes into the restore map).
inline constexpr uint16_t kLogDirectoryBit = 0x20;
inline constexpr uint16_t kInexactBit = 0x40;

// Only names allocate, so only they are limited; counts stay as the stream says and a false
// one ends at the stream's end.
inline constexpr uint32_t kMaxNameUnits = 32768;

struct StreamHeader {
  static constexpr uint32_t kSize = 16;
  uint32_t signature = 0;
  uint32_t layoutVersion = 0;
  uint32_t fileCount = 0;   // database file elements; 0 in a logs-only backup
  uint32_t nameLength = 0;  // units of the component name, NUL included
};

struct FileHeader {
  static constexpr uint32_t kSize = 24;
  uint32_t signature = 0;
  uint32_t reserved = 0;
  uint64_t fileSize = 0;
  uint16_t typeCode = 0;  // the library's first unit of the file's entry
  uint16_t reserved2 = 0;
  uint32_t nameLength = 0;  // units of the file name, NUL included
};

struct LogHeader {
  static constexpr uint32_t kSize = 8;
  uint32_t signature = 0;
  uint32_t logCount = 0;
};

void Encode(const StreamHeader& header, uint8_t (&bytes)[StreamHeader::kSize]);
void Encode(const FileHeader& header, uint8_t (&bytes)[FileHeader::kSize]);
void Encode(const LogHeader& header, uint8_t (&bytes)[LogHeader::kSize]);

void Decode(const uint8_t (&bytes)[StreamHeader::kSize], StreamHeader* header);
void Decode(const uint8_t (&bytes)[FileHeader::kSize], FileHeader* header);
void Decode(const uint8_t (&bytes)[LogHeader::kSize], LogHeader* header);

}  // namespace tarvex::exchange55
