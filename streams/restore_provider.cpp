/*
 * Forwards a provider's string reads to the namespace-level function.
 */
#include "streams/restore_provider.h"

#include "streams/restore_output_stream.h"

namespace tarvex {

HRESULT RestoreProvider::ReadWideString(WideBuffer* string, uint32_t count) {
  // Unqualified, the name would find this member instead.
  return tarvex::ReadWideString(stream_, count, string);
}

}  // namespace tarvex
