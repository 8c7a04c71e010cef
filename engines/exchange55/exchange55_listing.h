// The components of an Exchange 5.5 server, asked of EDBBCLI.DLL.
#pragma once

#include "engines/component_list.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// The two fixed names, when the server answers a backup prepare.
[[nodiscard]] HRESULT ListExchange55Components(Os& os, const char16_t* server, ComponentList* list);

}  // namespace tarvex
