/*
 * Binds each engine choice to a concrete provider. A provider is built on the caller's stream and
 * on that stream's own OS interface, and the caller owns the result.
 */
#include "engines/engine_factories.h"

#include "engines/exchange2000/exchange2000_backup_provider.h"
#include "engines/exchange2000/exchange2000_restore_provider.h"
#include "engines/exchange55/exchange55_backup_provider.h"
#include "engines/exchange55/exchange55_restore_provider.h"
#include "format/exchange2000_layout.h"
#include "format/exchange55_layout.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"
#include "streams/restore_output_stream.h"
#include "streams/restore_provider.h"

namespace tarvex {

std::unique_ptr<BackupProvider> ExchangeBackupEngineFactory::CreateExchange55Provider(
    BackupInputStream& stream) {
  return std::make_unique<Exchange55BackupProvider>(stream, stream.os());
}

// The provider goes on using the stream in Prepare and Backup, so the stream has to outlive those
// calls.
std::unique_ptr<BackupProvider> ExchangeBackupEngineFactory::CreateExchange2000Provider(
    BackupInputStream& stream) {
  return std::make_unique<Exchange2000BackupProvider>(stream, stream.os());
}

std::unique_ptr<RestoreProvider> ExchangeRestoreEngineFactory::Create(
    uint32_t versionWord, RestoreOutputStream& stream) {
  if (versionWord == exchange2000::kVersionWord) {
    return std::make_unique<Exchange2000RestoreProvider>(stream, stream.os());
  }
  if (versionWord == exchange55::kVersionWord) {
    return std::make_unique<Exchange55RestoreProvider>(stream, stream.os());
  }
  // A null provider is the answer for a version word that neither layout claims, so the caller has
  // to test for it.
  return nullptr;
}

}  // namespace tarvex
