#include "engines/exchange2000/exchange2000_listing.h"

#include <optional>

#include "platform/client_library.h"
#include "platform/log.h"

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

}  // namespace

HRESULT ListExchange2000Components(Os& os, const char16_t* server, ComponentList* list) {
  return ListThrough(os, server, list, GatherExchange2000Components);
}

}  // namespace tarvex
