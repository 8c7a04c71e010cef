// The end of both layouts: the stream ends with the last byte of the last log file.
#pragma once

#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex {

// After the last log file nothing may follow: only a read of one byte that fails with
// nothing delivered passes; anything else logs "Restrore file has extra data." and gives
// 0x800703EE. A restore makes this check before it completes, so that a stream holding more
// than its headers describe (a stored size shrunk, say) is never completed from.
[[nodiscard]] HRESULT CheckEndOfStream(ByteSource& source);

}  // namespace tarvex
