// Reading the Exchange 2000 layout one element at a time. The restore interleaves these
// reads with its library calls, and an offline check runs them alone, so each operation
// reads, checks and logs one element and leaves the order to its caller:
//
//   ReadStreamHeader, ReadServiceName, ReadInstanceName,
//   databaseCount x (ReadDatabaseHeader, ReadDatabaseName, ReadFileList),
//   for each database file: ReadFileHeader, then fileSize bytes by ReadFilePiece,
//   ReadLogHeader, ReadLogList, for each log file the same file element, CheckEndOfStream.
//
// Every failure is returned unchanged; 0x8007001E means the stream ended first.
#pragma once

#include <cstdint>

#include "format/end_of_stream.h"
#include "format/exchange2000_layout.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex::exchange2000 {

// Signature and layout version must match (0x80004005); more than kMaxDatabases records
// are refused with 0x8007000D before anything depends on the count.
[[nodiscard]] HRESULT ReadStreamHeader(ByteSource& source, StreamHeader* header);

// Names and lists by their header's length, at most kMaxNameUnits or kMaxListUnits
// (0x8007000D). The buffer always ends in two extra NULs; a reader uses a name up to its
// first NUL. Released by its owner whatever the result.
[[nodiscard]] HRESULT ReadServiceName(ByteSource& source, const StreamHeader& header,
                                      WideBuffer* name);
[[nodiscard]] HRESULT ReadInstanceName(ByteSource& source, const StreamHeader& header,
                                       WideBuffer* name);
[[nodiscard]] HRESULT ReadDatabaseName(ByteSource& source, const DatabaseHeader& header,
                                       WideBuffer* name);
[[nodiscard]] HRESULT ReadFileList(ByteSource& source, const DatabaseHeader& header,
                                   WideBuffer* fileList);
[[nodiscard]] HRESULT ReadLogList(ByteSource& source, const LogHeader& header, WideBuffer* logList);

// Each header checks its signature only (0x80004005); reserved word and GUID are kept as
// they stand.
[[nodiscard]] HRESULT ReadDatabaseHeader(ByteSource& source, DatabaseHeader* header);
[[nodiscard]] HRESULT ReadFileHeader(ByteSource& source, FileHeader* header);
[[nodiscard]] HRESULT ReadLogHeader(ByteSource& source, LogHeader* header);

// One piece of file bytes (1 to kPieceSize), required whole.
[[nodiscard]] HRESULT ReadFilePiece(ByteSource& source, void* buffer, uint32_t count);

// After the last log file nothing may follow (0x800703EE), as in the Exchange 5.5 layout.
using ::tarvex::CheckEndOfStream;

// The size of the next piece of a file with `remaining` bytes left.
constexpr uint32_t NextPieceSize(uint64_t remaining) {
  return remaining < kPieceSize ? static_cast<uint32_t>(remaining) : kPieceSize;
}

}  // namespace tarvex::exchange2000
