#include "bridge/component_listing.h"

#include <new>
#include <optional>

#include "engines/exchange55/exchange55_component_names.h"
#include "platform/client_library.h"
#include "platform/log.h"
#include "platform/privilege.h"

namespace tarvex {
namespace {

// A null text prints as the C runtime prints it.
std::u16string_view Text(const char16_t* text) { return text != nullptr ? text : u"(null)"; }

// The registered records go back to the library that handed them out.
class RegisteredServices {
 public:
  explicit RegisteredServices(const EseBackupClient& client) : client_(client) {}
  ~RegisteredServices() {
    if (records != nullptr) client_.ESEBackupRestoreFreeRegisteredInfo(count, records);
  }
  RegisteredServices(const RegisteredServices&) = delete;
  RegisteredServices& operator=(const RegisteredServices&) = delete;

  uint32_t count = 0;
  EseRegisteredRecord* records = nullptr;

 private:
  const EseBackupClient& client_;
};

// A service that answered its prepare: its instances are released and its conversation ended
// on every path, once the entries are taken.
class PreparedService {
 public:
  explicit PreparedService(const EseBackupClient& client) : client_(client) {}
  ~PreparedService() {
    if (!prepared) return;
    client_.ESEBackupFreeInstanceInfo(count, instances);
    (void)client_.HrESEBackupEnd(context);
  }
  PreparedService(const PreparedService&) = delete;
  PreparedService& operator=(const PreparedService&) = delete;

  bool prepared = false;
  uint32_t count = 0;
  EseInstanceRecord* instances = nullptr;
  void* context = nullptr;

 private:
  const EseBackupClient& client_;
};

HRESULT GatherExchange2000Components(const EseBackupClient& client, const char16_t* server,
                                     ComponentList* list) {
  RegisteredServices services(client);
  HRESULT hr = client.HrESEBackupRestoreGetRegistered(server, nullptr, 0, &services.count,
                                                      &services.records);
  if (Failed(hr)) {
    // Nothing was received from a call that failed.
    services.records = nullptr;
    LogMessage("HrESEBackupRestoreGetRegistered failed - %s (%08x)\n",
               TextOrNull(client.LibraryErrorText(hr, false)), hr);
    return hr;
  }
  if (services.records == nullptr || services.count == 0) return hr;

  // One service that answers is enough: a failing one only loses its own storage groups.
  bool anyAnswered = false;
  HRESULT lastFailure = kSOk;
  for (uint32_t i = 0; i < services.count; ++i) {
    const char16_t* annotation = services.records[i].serviceAnnotation;
    PreparedService service(client);
    hr = client.HrESEBackupPrepare(server, annotation, &service.count, &service.instances,
                                   &service.context);
    if (Failed(hr)) {
      LogMessage("HrESEBackupPrepare failed (%ls) %08x\n", annotation, hr);
      lastFailure = hr;
      continue;
    }
    service.prepared = true;
    anyAnswered = true;
    if (service.instances == nullptr) continue;
    for (uint32_t j = 0; j < service.count; ++j) {
      std::u16string entry(Text(annotation));
      entry.push_back(u'|');
      entry.append(Text(service.instances[j].name));
      list->push_back(std::move(entry));
    }
  }
  return anyAnswered ? kSOk : lastFailure;
}

HRESULT GatherExchange55Components(const EdbBackupClient& client, const char16_t* server,
                                   ComponentList* list) {
  void* context = nullptr;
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

HRESULT ListExchange2000Components(Os& os, const char16_t* server, ComponentList* list) {
  list->clear();
  try {
    EseBackupClient client(os);
    if (!client.IsLoaded()) return kHrDllNotFound;
    return GatherExchange2000Components(client, server, list);
  } catch (const std::bad_alloc&) {
    list->clear();
    return kEOutOfMemory;
  }
}

HRESULT ListExchange55Components(Os& os, const char16_t* server, ComponentList* list) {
  list->clear();
  try {
    EdbBackupClient client(os);
    if (!client.IsLoaded()) return kHrDllNotFound;
    return GatherExchange55Components(client, server, list);
  } catch (const std::bad_alloc&) {
    list->clear();
    return kEOutOfMemory;
  }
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
