// Which engine, in which order: the factories of the engines' providers that the bridge hands
// to the stream workers, and the listing of a server's components. Each provider uses its
// stream's OS interface.
#pragma once

#include <cstdint>
#include <memory>

#include "engines/component_list.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/provider_factory.h"

namespace tarvex {

// Exchange 5.5 first; the Exchange 2000 engine only when the Exchange 5.5 one answers
// 0xC7FE1F42, for a component it does not serve.
class ExchangeBackupProviderFactory final : public BackupProviderFactory {
 public:
  std::unique_ptr<BackupProvider> Create(unsigned attempt, BackupInputStream& stream) override;
  bool TryNext(unsigned attempt, HRESULT prepared) const override;
};

class ExchangeRestoreProviderFactory final : public RestoreProviderFactory {
 public:
  // The Exchange 2000 engine for 2000, the Exchange 5.5 engine for 55; none for any other
  // word.
  std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                          RestoreOutputStream& stream) override;
};

// Enables the backup privilege, then asks Exchange 2000 and, when that fails, Exchange 5.5:
// the opposite of the backup's order.
[[nodiscard]] HRESULT ListComponents(Os& os, const char16_t* server, ComponentList* list);

}  // namespace tarvex
