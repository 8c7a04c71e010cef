/*
 * Finds out whether an Exchange 5.5 server answers by opening a backup conversation and ending it
 * at once, then reports two fixed names. The public function only hands the gathering step to
 * ListThrough, which calls it with the client library.
 */
#include "engines/exchange55/exchange55_listing.h"

#include <optional>

#include "engines/exchange55/exchange55_component_names.h"
#include "platform/client_library.h"
#include "platform/log.h"

namespace tarvex {
namespace {

HRESULT GatherExchange55Components(const EdbBackupClient& client, const char16_t* server,
                                   ComponentList* list) {
  void* context = nullptr;
  // Flags 0 and type 1 are those of a full backup.
  HRESULT hr = client.HrBackupPrepareW(server, exchange55::kMdbComponentName, 0, 1, &context);
  if (Failed(hr)) {
    LogMessage("GetInstances failed for %ls.\n%s\n", server,
               TextOrNull(client.LibraryErrorText(hr, false)));
    return hr;
  }
  // Only whether the server answers matters: the conversation ends at once.
  (void)client.HrBackupEnd(context);
  list->assign({exchange55::kMdbComponentName, exchange55::kDsComponentName});
  return hr;
}

}  // namespace

HRESULT ListExchange55Components(Os& os, const char16_t* server, ComponentList* list) {
  return ListThrough(os, server, list, GatherExchange55Components);
}

}  // namespace tarvex
