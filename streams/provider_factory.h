// How a worker gets its providers without knowing the engines: the bridge wires in factories
// of the real engines' providers, tests their own providers. The factory, not the worker,
// knows which engines there are and in which order they are tried.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/hresult.h"

namespace tarvex {

class BackupInputStream;
class BackupProvider;
class RestoreOutputStream;
class RestoreProvider;

// Each call makes a provider for `stream`, on the stream's worker thread. Running out of
// memory is reported as std::bad_alloc or a null provider; the worker turns it into
// 0x8007000E. The worker, not the factory, puts a backup provider into ActiveBackups.
class BackupProviderFactory {
 public:
  virtual ~BackupProviderFactory() = default;
  // The provider of the engine that a backup tries at `attempt` (0 first). The worker
  // destroys each provider before it makes the next.
  virtual std::unique_ptr<BackupProvider> Create(unsigned attempt, BackupInputStream& stream) = 0;
  // Whether the result of Prepare of the engine tried at `attempt` sends the backup on to the
  // next engine; otherwise that result is the start result.
  [[nodiscard]] virtual bool TryNext(unsigned attempt, HRESULT prepared) const = 0;
};

class RestoreProviderFactory {
 public:
  virtual ~RestoreProviderFactory() = default;
  // The provider of the engine for a stream that begins with `versionWord`; null for a word
  // that no engine reads (the worker refuses the stream). Running out of memory:
  // std::bad_alloc.
  virtual std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                                  RestoreOutputStream& stream) = 0;
};

}  // namespace tarvex
