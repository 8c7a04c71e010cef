// A restore provider consumes one stream; each engine has its own.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex {

class RestoreOutputStream;

class RestoreProvider {
 public:
  RestoreProvider(const RestoreProvider&) = delete;
  RestoreProvider& operator=(const RestoreProvider&) = delete;
  virtual ~RestoreProvider() = default;

  // Consumes everything after the version word and restores it.
  [[nodiscard]] virtual HRESULT Restore() = 0;

  // Reads a string or multi-string of `count` UTF-16 units (terminators as stored) into a
  // new buffer of count + 2 units whose last two are NUL. The buffer is handed out whatever
  // the result. 0x8007000E without memory (or when 2 * count does not fit 32 bits),
  // 0x8007001E when the data ends first. Bounds on count belong to the format's readers.
  [[nodiscard]] HRESULT ReadWideString(WideBuffer* string, uint32_t count);
  // Releases a buffer from ReadWideString; an empty one is allowed.
  static void FreeWideString(WideBuffer* string) { string->reset(); }

  RestoreOutputStream& stream() const { return stream_; }

 protected:
  explicit RestoreProvider(RestoreOutputStream& stream) : stream_(stream) {}

 private:
  RestoreOutputStream& stream_;
};

}  // namespace tarvex
