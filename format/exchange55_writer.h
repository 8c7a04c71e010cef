// Writing the Exchange 5.5 layout, element by element, as the backup meets the library's
// answers. Each header goes out whole in one write and each name in one write of its
// stored length. A name longer than the reader accepts is refused before anything of its
// element is written (0x8007000D and a log line), so a backup that succeeds can always be
// read back. A null name is written as an empty one.
#pragma once

#include <cstdint>

#include "format/exchange55_layout.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex::exchange55 {

// The stream header (layout version 2) and the component name with its NUL.
[[nodiscard]] HRESULT WriteStreamHeaderAndName(ByteSink& sink, const char16_t* componentName,
                                               uint32_t fileCount);

// A file header and the file's name with its NUL; the caller then writes exactly
// `fileSize` bytes. `typeCode` and `name` are a library entry's first unit and the rest.
[[nodiscard]] HRESULT WriteFileHeaderAndName(ByteSink& sink, uint16_t typeCode,
                                             const char16_t* name, uint64_t fileSize);

[[nodiscard]] HRESULT WriteLogHeader(ByteSink& sink, uint32_t logCount);

}  // namespace tarvex::exchange55
