// The engines that the streams of libTarvex use, made with the process's real OS.
#pragma once

#include "streams/engine_factory.h"

namespace tarvex {

BackupEngineFactory& BridgeBackupEngines();
RestoreEngineFactory& BridgeRestoreEngines();

}  // namespace tarvex
