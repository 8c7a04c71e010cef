#include "streams/backup_provider.h"

#include "streams/active_backups.h"
#include "streams/backup_input_stream.h"

namespace tarvex {

BackupProvider::BackupProvider(BackupInputStream& stream)
    : stream_(stream), guard_(stream.AbortFlag()) {}

BackupProvider::~BackupProvider() {
  // Normally gone already (the worker takes it out before destruction begins).
  ActiveBackups::Instance().Leave(*this);
}

HRESULT BackupProvider::WriteVersionWord() {
  const uint32_t version = Version();
  uint8_t bytes[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                      static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 24)};
  uint32_t written = 0;
  HRESULT hr = stream_.WorkerTransfer(bytes, sizeof bytes, &written);
  if (Failed(hr)) return hr;
  return written == sizeof bytes ? hr : kHrHandleDiskFull;
}

}  // namespace tarvex
