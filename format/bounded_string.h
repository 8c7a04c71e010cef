// Limits on the names and lists that a stream stores. A length read from a stream is outside
// input: a corrupt one must end the restore, not ask for gigabytes. The writers check the
// same limits, so that a backup that succeeds can always be read back.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex {

// ReadWideString of `count` units, refused with 0x8007000D and a log line naming `what`
// when `count` exceeds `limit`. A count whose byte size does not fit 32 bits still gives
// ReadWideString's 0x8007000E, as it would without a limit.
[[nodiscard]] HRESULT ReadBoundedWideString(ByteSource& source, uint32_t count, uint32_t limit,
                                            const char* what, WideBuffer* string);

// The writer's side of the same limit: 0x8007000D and a log line naming `what` when
// `units` exceeds `limit`.
[[nodiscard]] HRESULT CheckWritableLength(uint64_t units, uint32_t limit, const char* what);

// Writes `units` UTF-16 units (at most a limit above, so the byte size fits) in one piece.
[[nodiscard]] HRESULT WriteWideUnits(ByteSink& sink, const char16_t* text, uint64_t units);

}  // namespace tarvex
