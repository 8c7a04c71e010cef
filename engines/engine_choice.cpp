#include "engines/engine_choice.h"

#include "engines/exchange2000/exchange2000_backup_provider.h"
#include "engines/exchange2000/exchange2000_listing.h"
#include "engines/exchange2000/exchange2000_restore_provider.h"
#include "engines/exchange55/exchange55_backup_provider.h"
#include "engines/exchange55/exchange55_listing.h"
#include "engines/exchange55/exchange55_restore_provider.h"
#include "format/exchange2000_layout.h"
#include "format/exchange55_layout.h"
#include "platform/log.h"
#include "platform/privilege.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"
#include "streams/restore_output_stream.h"
#include "streams/restore_provider.h"

namespace tarvex {

std::unique_ptr<BackupProvider> ExchangeBackupProviderFactory::Create(unsigned attempt,
                                                                      BackupInputStream& stream) {
  switch (attempt) {
    case 0: return std::make_unique<Exchange55BackupProvider>(stream, stream.os());
    case 1: return std::make_unique<Exchange2000BackupProvider>(stream, stream.os());
    default: return nullptr;
  }
}

bool ExchangeBackupProviderFactory::TryNext(unsigned attempt, HRESULT prepared) const {
  // Only this answer means "not an Exchange 5.5 component"; any other result is final.
  return attempt == 0 && prepared == kNotServedByExchange55;
}

std::unique_ptr<RestoreProvider> ExchangeRestoreProviderFactory::Create(
    uint32_t versionWord, RestoreOutputStream& stream) {
  if (versionWord == exchange2000::kVersionWord) {
    return std::make_unique<Exchange2000RestoreProvider>(stream, stream.os());
  }
  if (versionWord == exchange55::kVersionWord) {
    return std::make_unique<Exchange55RestoreProvider>(stream, stream.os());
  }
  return nullptr;
}

HRESULT ListComponents(Os& os, const char16_t* server, ComponentList* list) {
  list->clear();
  HRESULT hr = EnablePrivilege(os, "SeBackupPrivilege");
  if (Failed(hr)) {
    LogMessage("SetBackupPrivileges failed %08x\n", hr);
    return hr;
  }
  hr = ListExchange2000Components(os, server, list);
  // Out of memory is no sign of an Exchange 5.5 server: answering its names would be wrong.
  if (Succeeded(hr) || hr == kEOutOfMemory) return hr;
  list->clear();
  return ListExchange55Components(os, server, list);
}

}  // namespace tarvex
