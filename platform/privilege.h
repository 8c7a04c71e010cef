#pragma once

#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// Enables a privilege in the process token. A token that does not hold the privilege still
// gives S_OK, as on Windows.
[[nodiscard]] HRESULT EnablePrivilege(Os& os, const char* privilegeName);

}  // namespace tarvex
