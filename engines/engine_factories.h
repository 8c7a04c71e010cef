// The engines that the bridge hands to the stream workers. Each provider uses its stream's
// OS interface.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/engine_factory.h"

namespace tarvex {

class ExchangeBackupEngineFactory final : public BackupEngineFactory {
 public:
  // The worker tries the Exchange 5.5 engine first; it answers 0xC7FE1F42 for a component
  // it does not serve.
  std::unique_ptr<BackupProvider> CreateExchange55Provider(BackupInputStream& stream) override;
  std::unique_ptr<BackupProvider> CreateExchange2000Provider(BackupInputStream& stream) override;
};

class ExchangeRestoreEngineFactory final : public RestoreEngineFactory {
 public:
  // The Exchange 2000 engine for 2000, the Exchange 5.5 engine for 55; none for any other
  // word.
  std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                          RestoreOutputStream& stream) override;
};

}  // namespace tarvex
