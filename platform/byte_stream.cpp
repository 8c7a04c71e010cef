/*
 * Counts the bytes a source delivers and turns a short read into a failure. The string reader goes
 * through the same counted read, so its bytes move the offset too.
 */
#include "platform/byte_stream.h"

#include <new>

namespace tarvex {

HRESULT ByteSource::Read(void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  HRESULT hr = FullRead(buffer, count, read);
  offset_ += *read;
  return hr;
}

HRESULT ByteSource::ReadExact(void* buffer, uint32_t count) {
  uint32_t read = 0;
  HRESULT hr = Read(buffer, count, &read);
  if (Failed(hr)) return hr;
  return read == count ? hr : kHrReadFault;
}

HRESULT ReadWideString(ByteSource& source, uint32_t count, WideBuffer* string) {
  string->reset();
  const uint64_t bytes = uint64_t{count} * 2;
  // A count of 0x7FFFFFFF gives 0xFFFFFFFE bytes and passes; 0x80000000 gives 2^32 and is refused
  // before anything is allocated.
  if (bytes > UINT32_MAX) return kEOutOfMemory;
  string->reset(new (std::nothrow) char16_t[size_t{count} + 2]);
  if (!*string) return kEOutOfMemory;
  char16_t* text = string->get();
  text[count] = u'\0';
  text[count + 1] = u'\0';
  uint32_t read = 0;
  HRESULT hr = source.Read(text, static_cast<uint32_t>(bytes), &read);
  if (Failed(hr)) return hr;
  return read == bytes ? kSOk : kHrReadFault;
}

}  // namespace tarvex
