// Both layouts store their fixed-size headers whole, in the little-endian bytes that each
// layout's Encode and Decode give; these move one such header in one read or one write.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex {

// The header is cleared first, so that a failed read leaves no stale fields.
template <typename Header>
[[nodiscard]] HRESULT ReadWholeHeader(ByteSource& source, Header* header) {
  *header = {};
  uint8_t bytes[Header::kSize];
  const HRESULT hr = source.ReadExact(bytes, sizeof bytes);
  if (Failed(hr)) return hr;
  Decode(bytes, header);
  return kSOk;
}

template <typename Header>
[[nodiscard]] HRESULT WriteWholeHeader(ByteSink& sink, const Header& header) {
  uint8_t bytes[Header::kSize];
  Encode(header, bytes);
  return sink.WriteExact(bytes, sizeof bytes);
}

}  // namespace tarvex
