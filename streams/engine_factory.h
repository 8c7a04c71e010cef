// How a worker gets its engines without knowing them: the bridge wires in factories of the
// real engines, tests their own providers.
#pragma once

#include <cstdint>
#include <memory>

namespace tarvex {

class BackupInputStream;
class BackupProvider;
class RestoreOutputStream;
class RestoreProvider;

// Each call makes a provider for `stream`, on the stream's worker thread. Running out of
// memory is reported as std::bad_alloc or a null provider; the worker turns it into
// 0x8007000E. The worker, not the factory, puts a backup provider into ActiveBackups.
class BackupEngineFactory {
 public:
  virtual ~BackupEngineFactory() = default;
  virtual std::unique_ptr<BackupProvider> CreateExchange55Provider(BackupInputStream& stream) = 0;
  virtual std::unique_ptr<BackupProvider> CreateExchange2000Provider(BackupInputStream& stream) = 0;
};

class RestoreEngineFactory {
 public:
  virtual ~RestoreEngineFactory() = default;
  // The engine for a stream that begins with `versionWord`; null for a word that no engine
  // reads (the worker refuses the stream). Running out of memory: std::bad_alloc.
  virtual std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                                  RestoreOutputStream& stream) = 0;
};

}  // namespace tarvex
