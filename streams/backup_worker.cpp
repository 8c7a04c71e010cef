#include "streams/backup_worker.h"

#include <memory>
#include <new>

#include "platform/log.h"
#include "platform/privilege.h"
#include "streams/active_backups.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"

namespace tarvex {
namespace {

// The worker's provider, a member of ActiveBackups while it is whole: it joins once fully
// constructed and leaves before its destruction begins, so an abort from ShutdownExchange
// never meets a half-built or half-destroyed provider.
class ActiveProvider {
 public:
  ActiveProvider() = default;
  ActiveProvider(const ActiveProvider&) = delete;
  ActiveProvider& operator=(const ActiveProvider&) = delete;
  ~ActiveProvider() { Release(); }

  // False when the provider could not be made for lack of memory.
  [[nodiscard]] bool Make(BackupProviderFactory& providers, unsigned attempt,
                          BackupInputStream& stream) {
    Release();
    try {
      provider_ = providers.Create(attempt, stream);
    } catch (const std::bad_alloc&) {
      provider_.reset();
    }
    if (!provider_) return false;
    ActiveBackups::Instance().Join(*provider_);
    return true;
  }

  void Release() {
    if (!provider_) return;
    ActiveBackups::Instance().Leave(*provider_);
    provider_.reset();
  }

  BackupProvider* operator->() const { return provider_.get(); }

 private:
  std::unique_ptr<BackupProvider> provider_;
};

// Makes the provider and prepares it: the candidate start result.
HRESULT MakeAndPrepare(ActiveProvider& provider, BackupProviderFactory& providers, unsigned attempt,
                       BackupInputStream& stream) {
  if (!provider.Make(providers, attempt, stream)) return kEOutOfMemory;
  return provider->Prepare();
}

}  // namespace

HRESULT RunBackupWorker(BackupInputStream& stream, BackupProviderFactory& providers) {
  HRESULT hr = EnablePrivilege(stream.os(), "SeBackupPrivilege");
  if (Failed(hr)) {
    LogMessage("SetBackupPrivileges failed %08x\n", hr);
    stream.SignalStarted(hr);
    return hr;
  }

  ActiveProvider provider;
  unsigned attempt = 0;
  hr = MakeAndPrepare(provider, providers, attempt, stream);
  while (providers.TryNext(attempt, hr)) {
    provider.Release();
    hr = MakeAndPrepare(provider, providers, ++attempt, stream);
  }
  stream.SignalStarted(hr);

  if (Succeeded(hr)) {
    hr = provider->WriteVersionWord();
    if (Succeeded(hr)) hr = provider->Backup();
  }
  provider.Release();
  return hr;
}

}  // namespace tarvex
