/*
 * Fills a request with one fread; a stream error fails it even when some bytes arrived before.
 */
#include "format/stdio_source.h"

namespace tarvex {

HRESULT StdioSource::FullRead(void* buffer, uint32_t count, uint32_t* read) {
  if (count == 0) return kHrReadFault;
  const size_t n = std::fread(buffer, 1, count, file_);
  *read = static_cast<uint32_t>(n);
  if (n < count && std::ferror(file_)) return kEFail;
  return n == 0 ? kHrReadFault : kSOk;
}

}  // namespace tarvex
