#include "streams/restore_worker.h"

#include <cstdint>
#include <memory>
#include <new>

#include "platform/log.h"
#include "platform/privilege.h"
#include "streams/restore_output_stream.h"
#include "streams/restore_provider.h"

namespace tarvex {

HRESULT RunRestoreWorker(RestoreOutputStream& stream, RestoreProviderFactory& providers) {
  HRESULT hr = EnablePrivilege(stream.os(), "SeRestorePrivilege");
  // The client's close logs a failure here; the worker does not.
  stream.SignalStarted(hr);
  if (Failed(hr)) return hr;

  uint8_t word[4] = {};
  uint32_t read = 0;
  hr = stream.Read(word, sizeof word, &read);
  if (Failed(hr)) return hr;
  if (read != sizeof word) return kHrReadFault;
  const uint32_t version = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
                           uint32_t{word[3]} << 24;

  std::unique_ptr<RestoreProvider> provider;
  try {
    provider = providers.Create(version, stream);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  // A stream that no engine reads is not a backup: refuse it rather than report a restore
  // that never happened. No further byte is read.
  if (!provider) {
    LogMessage("Unknown backup stream version %u (%08x)\n", version, version);
    return kHrInvalidData;
  }
  hr = provider->Restore();
  provider.reset();
  return hr;
}

}  // namespace tarvex
