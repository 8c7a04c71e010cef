/*
 * Moves UTF-16 strings between memory and a stream, with a unit limit for each direction. Reading
 * compares the count with the limit before ReadWideString gets it. Writing is split in two:
 * CheckWritableLength tests the limit and WriteWideUnits does not, so a caller has to check first.
 * Both directions share SwapUnits, which a little-endian host skips.
 */
#include "format/bounded_string.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/log.h"

namespace tarvex {
namespace {

// The stored units are UTF-16LE; on a big-endian host they are turned around in memory.
constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

void SwapUnits(char16_t* text, uint64_t units) {
  for (uint64_t i = 0; i < units; ++i) {
    text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
  }
}

}  // namespace

HRESULT ReadBoundedWideString(ByteSource& source, uint32_t count, uint32_t limit, const char* what,
                              WideBuffer* string) {
  string->reset();
  // 0x7FFFFFFF units make 0xFFFFFFFE bytes and are refused here; 0x80000000 units make 0x100000000
  // bytes and go on to ReadWideString.
  if (count > limit && uint64_t{count} * 2 <= UINT32_MAX) {
    LogMessage("Backup %s length %u is more than %u units\n", what, count, limit);
    return kHrInvalidData;
  }
  HRESULT hr = ReadWideString(source, count, string);
  if (!kHostIsLittleEndian && *string) SwapUnits(string->get(), count);
  return hr;
}

HRESULT CheckWritableLength(uint64_t units, uint32_t limit, const char* what) {
  if (units <= limit) return kSOk;
  LogMessage("Cannot back up %s length %I64u, more than %u units\n", what, units, limit);
  return kHrInvalidData;
}

HRESULT WriteWideUnits(ByteSink& sink, const char16_t* text, uint64_t units) {
  if (units * 2 > UINT32_MAX) return kHrInvalidData;
  const auto bytes = static_cast<uint32_t>(units * 2);
  if (kHostIsLittleEndian) return sink.WriteExact(text, bytes);
  // The caller's text is const, so the units are swapped in a copy.
  std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[static_cast<size_t>(units)]);
  if (!copy) return kEOutOfMemory;
  std::memcpy(copy.get(), text, bytes);
  SwapUnits(copy.get(), units);
  return sink.WriteExact(copy.get(), bytes);
}

}  // namespace tarvex
