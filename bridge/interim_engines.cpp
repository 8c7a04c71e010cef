// Stand-in engines until the real factories are wired in: no component is served, and no
// version word is read.
#include <memory>

#include "bridge/engines.h"
#include "platform/hresult.h"
#include "streams/backup_provider.h"
#include "streams/restore_provider.h"

namespace tarvex {
namespace {

// Backup always fails as not implemented and End always succeeds; only Prepare's answer varies,
// fixed by whichever factory method made the provider.
class NoBackupProvider final : public BackupProvider {
 public:
  NoBackupProvider(BackupInputStream& stream, HRESULT prepare)
      : BackupProvider(stream), prepare_(prepare) {}
  HRESULT Backup() override { return kENotImpl; }
  HRESULT Prepare() override { return prepare_; }
  HRESULT End(bool) override { return kSOk; }
  uint32_t Version() const override { return 2000; }

 private:
  HRESULT prepare_;
};

class InterimBackupEngines final : public BackupEngineFactory {
 public:
  std::unique_ptr<BackupProvider> CreateExchange55Provider(BackupInputStream& stream) override {
    return std::make_unique<NoBackupProvider>(stream, kNotServedByExchange55);
  }
  std::unique_ptr<BackupProvider> CreateExchange2000Provider(BackupInputStream& stream) override {
    return std::make_unique<NoBackupProvider>(stream, kDllNotFound);
  }
};

class InterimRestoreEngines final : public RestoreEngineFactory {
 public:
  // Null for every version word, with both arguments ignored, so a caller has to take null as no
  // engine.
  std::unique_ptr<RestoreProvider> Create(uint32_t, RestoreOutputStream&) override {
    return nullptr;
  }
};

}  // namespace

BackupEngineFactory& BridgeBackupEngines() {
  // Created once even when threads race to the first call, and never deleted, so the reference
  // stays valid until the process ends.
  static auto* engines = new InterimBackupEngines();
  return *engines;
}

RestoreEngineFactory& BridgeRestoreEngines() {
  // Kept for the life of the process in the same way as the backup engines.
  static auto* engines = new InterimRestoreEngines();
  return *engines;
}

}  // namespace tarvex
