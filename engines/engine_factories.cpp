#include "engines/engine_factories.h"

#include "engines/exchange2000/exchange2000_backup_provider.h"
#include "engines/exchange2000/exchange2000_restore_provider.h"
#include "format/exchange2000_layout.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"
#include "streams/restore_output_stream.h"
#include "streams/restore_provider.h"

namespace tarvex {
namespace {

// Stands in for the Exchange 5.5 engine until it exists: it serves no component and
// touches no library, so the worker always tries the Exchange 2000 engine.
class InterimExchange55BackupProvider final : public BackupProvider {
 public:
  explicit InterimExchange55BackupProvider(BackupInputStream& stream) : BackupProvider(stream) {}

  HRESULT Backup() override { return kEFail; }  // never prepared, so never called
  HRESULT Prepare() override { return kNotServedByExchange55; }
  HRESULT End(bool) override {
    auto ending = Guard().Ending();
    (void)ending;
    return kSOk;
  }
  uint32_t Version() const override { return 55; }
};

}  // namespace

std::unique_ptr<BackupProvider> ExchangeBackupEngineFactory::CreateExchange55Provider(
    BackupInputStream& stream) {
  return std::make_unique<InterimExchange55BackupProvider>(stream);
}

std::unique_ptr<BackupProvider> ExchangeBackupEngineFactory::CreateExchange2000Provider(
    BackupInputStream& stream) {
  return std::make_unique<Exchange2000BackupProvider>(stream, stream.os());
}

std::unique_ptr<RestoreProvider> ExchangeRestoreEngineFactory::Create(
    uint32_t versionWord, RestoreOutputStream& stream) {
  if (versionWord == exchange2000::kVersionWord) {
    return std::make_unique<Exchange2000RestoreProvider>(stream, stream.os());
  }
  return nullptr;
}

}  // namespace tarvex
