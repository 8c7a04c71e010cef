/*
 * Serves reads from a moving position in memory and appends writes up to a capacity.
 */
#include "format/memory_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarvex {

HRESULT MemorySource::FullRead(void* buffer, uint32_t count, uint32_t* read) {
  const size_t left = size_ - position_;
  const size_t n = std::min<size_t>(left, count);
  // A count of 0 ends here too, and *read is left as the caller set it.
  if (n == 0) return kHrReadFault;
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  *read = static_cast<uint32_t>(n);
  return kSOk;
}

HRESULT MemorySink::WriteExact(const void* buffer, uint32_t count) {
  ++writes_;
  const size_t room = capacity_ - bytes_.size();
  const size_t n = std::min<size_t>(room, count);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  try {
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  // With room for 3 bytes, a write of 5 stores 3 and fails.
  return n == count ? kSOk : kHrWriteFault;
}

}  // namespace tarvex
