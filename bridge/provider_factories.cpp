#include "bridge/provider_factories.h"

#include "engines/engine_choice.h"

namespace tarvex {

// Never destroyed: a worker still running at process exit may be using them.
BackupProviderFactory& BridgeBackupProviderFactory() {
  static auto* factory = new ExchangeBackupProviderFactory();
  return *factory;
}

RestoreProviderFactory& BridgeRestoreProviderFactory() {
  static auto* factory = new ExchangeRestoreProviderFactory();
  return *factory;
}

}  // namespace tarvex
