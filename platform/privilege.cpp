#include "platform/privilege.h"

#include <memory>

#include "platform/log.h"

namespace tarvex {

HRESULT EnablePrivilege(Os& os, const char* privilegeName) {
  std::unique_ptr<ProcessToken> token;  // closed on every path by its owner
  if (os.OpenProcessToken(win32::kTokenAdjustPrivileges | win32::kTokenQuery, &token) !=
          win32::kSuccess ||
      token == nullptr) {
    return kEFail;
  }

  Luid luid;
  Win32Error error = os.LookupPrivilegeValue(privilegeName, &luid);
  if (error != win32::kSuccess) {
    LogMessage("LookupPrivilegeValue error: %u\n", error.code());
    return HResultFromWin32(error);
  }

  // A token without the privilege still succeeds here, as AdjustTokenPrivileges does; the
  // not-all-assigned report is deliberately not examined.
  bool notAllAssigned = false;
  error = token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, &notAllAssigned);
  if (error != win32::kSuccess) {
    LogMessage("AdjustTokenPrivileges error: %u\n", error.code());
    return HResultFromWin32(error);
  }
  return kSOk;
}

}  // namespace tarvex
