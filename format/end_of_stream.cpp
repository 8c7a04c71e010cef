/*
 * Asks for one byte beyond the expected end and turns the failure to get it into success.
 */
#include "format/end_of_stream.h"

#include "platform/log.h"

namespace tarvex {

HRESULT CheckEndOfStream(ByteSource& source) {
  uint8_t extra = 0;
  uint32_t read = 0;
  HRESULT hr = source.Read(&extra, 1, &read);
  if (Failed(hr) && read == 0) return kSOk;
  LogMessage("Restrore file has extra data.\n");
  return kExtraData;
}

}  // namespace tarvex
