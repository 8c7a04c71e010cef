// What a server offers for backup, as component names that a backup stream accepts:
// "<service>|<storage group>" for Exchange 2000, the two database names for Exchange 5.5.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// The entries in listing order; empty when the listing gave none.
using ComponentList = std::vector<std::u16string>;

// One engine's listing through its own temporary `Client` (a client-library table):
// `gather(client, server, list)` fills the list. 0x80070485 when the library is not usable;
// without memory 0x8007000E and no entries.
template <typename Client>
[[nodiscard]] HRESULT ListThrough(
    Os& os, const char16_t* server, ComponentList* list,
    HRESULT (*gather)(const Client&, const char16_t*, ComponentList*)) {
  list->clear();
  try {
    Client client(os);
    if (!client.IsLoaded()) return kHrDllNotFound;
    return gather(client, server, list);
  } catch (const std::bad_alloc&) {
    list->clear();
    return kEOutOfMemory;
  }
}

}  // namespace tarvex
