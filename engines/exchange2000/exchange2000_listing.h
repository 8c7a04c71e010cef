// The components of an Exchange 2000 server, asked of ESEBCLI2.DLL.
#pragma once

#include "engines/component_list.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// Every storage group of every registered service that answers. S_OK when at least one
// service answered; the last failure when none did.
[[nodiscard]] HRESULT ListExchange2000Components(Os& os, const char16_t* server,
                                                 ComponentList* list);

}  // namespace tarvex
