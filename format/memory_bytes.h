// A byte source and sink over memory: streams built and read back in tests, and stored
// streams already held whole.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/byte_stream.h"

namespace tarvex {

// Delivers its bytes by the full-read contract: every request is filled until the bytes
// run out; then 0x8007001E with nothing read.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes)
      : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}
  // Reads `size` bytes at `data`, which outlive the source.
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;

 protected:
  [[nodiscard]] HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override;

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Collects what is written. With a capacity, a write that would pass it keeps what fits and
// fails with 0x8007001D, as a reader that went away mid-write does.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(size_t capacity = std::numeric_limits<size_t>::max()) : capacity_(capacity) {}

  [[nodiscard]] HRESULT WriteExact(const void* buffer, uint32_t count) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The number of WriteExact calls, each a piece of the stream.
  size_t writes() const { return writes_; }

 private:
  size_t capacity_;
  std::vector<uint8_t> bytes_;
  size_t writes_ = 0;
};

}  // namespace tarvex
