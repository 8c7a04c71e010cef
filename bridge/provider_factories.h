// The provider factories that the streams of libTarvex hand to their workers.
#pragma once

#include "streams/provider_factory.h"

namespace tarvex {

BackupProviderFactory& BridgeBackupProviderFactory();
RestoreProviderFactory& BridgeRestoreProviderFactory();

}  // namespace tarvex
