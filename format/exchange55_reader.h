// Reading the Exchange 5.5 layout one element at a time. The restore interleaves these
// reads with its library calls, and an offline check runs them alone, so each operation
// reads, checks and logs one element and leaves the order to its caller:
//
//   ReadStreamHeader, ReadComponentName,
//   fileCount x (ReadFileHeader, ReadFileName, fileSize bytes by ReadFilePiece),
//   ReadLogHeader, logCount x the same file element, CheckEndOfStream.
//
// Only signatures are checked: layout version, reserved fields, sizes, type codes and
// counts are taken as they stand. Every failure is returned unchanged; 0x8007001E means
// the stream ended first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/end_of_stream.h"
#include "format/exchange55_layout.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex::exchange55 {

// The text logged with a failed read: the restore gives its client library's text, an
// offline check its own. None (or no function) prints "(null)".
using ErrorTextFunction = std::function<std::optional<std::string>(HRESULT)>;

// A header that can't be read whole logs "Unable to read log headers from backup file."
// with the error text and returns the read's result; a wrong signature gives 0x80070570.
[[nodiscard]] HRESULT ReadStreamHeader(ByteSource& source, const ErrorTextFunction& errorText,
                                       StreamHeader* header);
[[nodiscard]] HRESULT ReadFileHeader(ByteSource& source, const ErrorTextFunction& errorText,
                                     FileHeader* header);
[[nodiscard]] HRESULT ReadLogHeader(ByteSource& source, const ErrorTextFunction& errorText,
                                    LogHeader* header);

// Names by their header's length, at most kMaxNameUnits (0x8007000D); a length of 0 finds
// nothing to read (0x8007001E). The buffer always ends in two extra NULs and is released
// by its owner whatever the result. The restore logs the failure of the element.
[[nodiscard]] HRESULT ReadComponentName(ByteSource& source, const StreamHeader& header,
                                        WideBuffer* name);
[[nodiscard]] HRESULT ReadFileName(ByteSource& source, const FileHeader& header, WideBuffer* name);

// One piece of file bytes (1 to kPieceSize), required whole, with the restore's lines: a
// failed read logs its error text; a piece cut short logs the bytes delivered and wanted
// and gives 0x8007001E.
[[nodiscard]] HRESULT ReadFilePiece(ByteSource& source, void* buffer, uint32_t count,
                                    const ErrorTextFunction& errorText);

// The size of the next piece of a file with `remaining` bytes left.
constexpr uint32_t NextPieceSize(uint64_t remaining) {
  return remaining < kPieceSize ? static_cast<uint32_t>(remaining) : kPieceSize;
}

// After the last log file nothing may follow (0x800703EE).
using ::tarvex::CheckEndOfStream;

}  // namespace tarvex::exchange55
