// The engines that the streams of libTarvex hand to their workers.
#pragma once

#include "streams/engine_factory.h"

namespace tarvex {

BackupEngineFactory& BridgeBackupEngines();
RestoreEngineFactory& BridgeRestoreEngines();

}  // namespace tarvex
