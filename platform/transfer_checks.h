// The checks that every backend's Read and Write of a pipe or file make before touching the
// OS, so both backends answer alike: nothing is done yet; a transfer of no bytes succeeds at
// once (a zero-byte read of a Windows pipe would wait for data); a null buffer is refused.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win32_error.h"

namespace tarvex {

// The call's result when it ends here, else none.
inline std::optional<Win32Error> EndsBeforeTransfer(const void* buffer, uint32_t count,
                                                    uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (count == 0) return win32::kSuccess;
  if (buffer == nullptr) return win32::kInvalidParameter;
  return std::nullopt;
}

}  // namespace tarvex
