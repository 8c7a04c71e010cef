// The byte source and sink that the stream layouts are read from and written to: a pipe
// stream's worker side in a backup or restore, a stored file in an offline check, memory in
// tests.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/hresult.h"

namespace tarvex {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes, or fails: a success that moved fewer gives 0x8007001D.
  [[nodiscard]] virtual HRESULT WriteExact(const void* buffer, uint32_t count) = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The full read: fills the request unless the data ends first; succeeds with the bytes
  // that were there, or gives 0x8007001E with 0 read when none was left (also for count 0).
  [[nodiscard]] HRESULT Read(void* buffer, uint32_t count, uint32_t* read);
  // Read, and a success that delivered other than `count` bytes gives 0x8007001E.
  [[nodiscard]] HRESULT ReadExact(void* buffer, uint32_t count);
  // Bytes delivered so far, for messages that name an offset.
  [[nodiscard]] uint64_t Offset() const { return offset_; }

 protected:
  // The source's own full read, with the contract of Read.
  [[nodiscard]] virtual HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) = 0;

 private:
  uint64_t offset_ = 0;
};

// A UTF-16 buffer from ReadWideString; released by its owner.
using WideBuffer = std::unique_ptr<char16_t[]>;

// Reads a string or multi-string of `count` UTF-16 units (terminators included as stored)
// into a new buffer of count + 2 units whose last two units are NUL. The buffer is handed
// out whatever the result (none if it could not be allocated). 0x8007000E when the buffer
// can't be had or 2 * count does not fit 32 bits; 0x8007001E when the data ends first.
[[nodiscard]] HRESULT ReadWideString(ByteSource& source, uint32_t count, WideBuffer* string);

}  // namespace tarvex
