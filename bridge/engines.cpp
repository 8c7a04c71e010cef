#include "bridge/engines.h"

#include "engines/engine_factories.h"

namespace tarvex {

// Never destroyed: a worker still running at process exit may be using them.
BackupEngineFactory& BridgeBackupEngines() {
  static auto* engines = new ExchangeBackupEngineFactory();
  return *engines;
}

RestoreEngineFactory& BridgeRestoreEngines() {
  static auto* engines = new ExchangeRestoreEngineFactory();
  return *engines;
}

}  // namespace tarvex
