// The engines that the bridge hands to the stream workers. Each provider uses its stream's
// OS interface.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/engine_factory.h"

namespace tarvex {

class ExchangeBackupEngineFactory final : public BackupEngineFactory {
 public:
  // The Exchange 5.5 engine is not here yet: its stand-in serves no component, so every
  // backup goes on to the Exchange 2000 engine.
  std::unique_ptr<BackupProvider> CreateExchange55Provider(BackupInputStream& stream) override;
  std::unique_ptr<BackupProvider> CreateExchange2000Provider(BackupInputStream& stream) override;
};

class ExchangeRestoreEngineFactory final : public RestoreEngineFactory {
 public:
  // The Exchange 2000 engine for 2000; none for any other word, 55 included until the
  // Exchange 5.5 engine is here.
  std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                          RestoreOutputStream& stream) override;
};

}  // namespace tarvex
