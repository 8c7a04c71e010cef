// What a server offers for backup, as component names that a backup stream accepts:
// "<service>|<storage group>" for Exchange 2000, the two database names for Exchange 5.5.
#pragma once

#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// The entries in listing order; empty when the listing gave none.
using ComponentList = std::vector<std::u16string>;

// Enables the backup privilege, then asks Exchange 2000 and, when that fails, Exchange 5.5.
[[nodiscard]] HRESULT ListComponents(Os& os, const char16_t* server, ComponentList* list);

// Through ESEBCLI2.DLL: every storage group of every registered service that answers.
// S_OK when at least one service answered; the last failure when none did.
[[nodiscard]] HRESULT ListExchange2000Components(Os& os, const char16_t* server,
                                                 ComponentList* list);

// Through EDBBCLI.DLL: the two fixed names, when the server answers a backup prepare.
[[nodiscard]] HRESULT ListExchange55Components(Os& os, const char16_t* server,
                                               ComponentList* list);

}  // namespace tarvex
