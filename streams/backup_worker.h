// The backup worker: privilege, engine choice, start result, version word, backup.
#pragma once

#include "platform/hresult.h"
#include "streams/provider_factory.h"

namespace tarvex {

class BackupInputStream;

// The body of a backup stream's worker thread; returns the final result. Reports the start
// result through the stream's SignalStarted on every path.
[[nodiscard]] HRESULT RunBackupWorker(BackupInputStream& stream, BackupProviderFactory& providers);

}  // namespace tarvex
