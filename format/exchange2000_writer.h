// Writing the Exchange 2000 layout, element by element, as the backup meets the library's
// answers. Each header goes out whole in one write and each name or list in one write of
// its stored length. Before anything of an element is written, its lengths are checked
// against the limits of the reader (0x8007000D and a log line), so a backup that succeeds
// can always be read back. Null strings and lists are written as empty ones.
#pragma once

#include <cstdint>
#include <span>

#include "format/exchange2000_layout.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex::exchange2000 {

// The stream header, then the service name and the instance name, each with its NUL.
[[nodiscard]] HRESULT WriteStreamHeaderAndNames(ByteSink& sink, const char16_t* serviceName,
                                                const char16_t* instanceName,
                                                uint32_t databaseCount);

// A database record: its header, its name stored as a multi-string of one string (two NULs
// follow the name), and its file list with every terminator.
[[nodiscard]] HRESULT WriteDatabaseRecord(ByteSink& sink, std::span<const uint8_t, 16> guid,
                                          const char16_t* name, const char16_t* fileList);

// The header of a file element; the caller then writes exactly `fileSize` bytes.
[[nodiscard]] HRESULT WriteFileHeader(ByteSink& sink, uint64_t fileSize);

// The log header and the log list with every terminator.
[[nodiscard]] HRESULT WriteLogHeaderAndList(ByteSink& sink, const char16_t* logList);

}  // namespace tarvex::exchange2000
