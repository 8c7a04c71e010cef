#include <new>

#include "platform/posix/posix_os.h"
#include "platform/unicode_text.h"

namespace tarvex::posix {

namespace {

struct KnownPrivilege {
  const char* name;
  uint32_t luid;  // the LUID Windows gives it on every system
};

constexpr KnownPrivilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},
    {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeLockMemoryPrivilege", 4},
    {"SeIncreaseQuotaPrivilege", 5},
    {"SeMachineAccountPrivilege", 6},
    {"SeTcbPrivilege", 7},
    {"SeSecurityPrivilege", 8},
    {"SeTakeOwnershipPrivilege", 9},
    {"SeLoadDriverPrivilege", 10},
    {"SeSystemProfilePrivilege", 11},
    {"SeSystemtimePrivilege", 12},
    {"SeProfileSingleProcessPrivilege", 13},
    {"SeIncreaseBasePriorityPrivilege", 14},
    {"SeCreatePagefilePrivilege", 15},
    {"SeCreatePermanentPrivilege", 16},
    {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeAuditPrivilege", 21},
    {"SeSystemEnvironmentPrivilege", 22},
    {"SeChangeNotifyPrivilege", 23},
    {"SeRemoteShutdownPrivilege", 24},
    {"SeUndockPrivilege", 25},
    {"SeSyncAgentPrivilege", 26},
    {"SeEnableDelegationPrivilege", 27},
    {"SeManageVolumePrivilege", 28},
    {"SeImpersonatePrivilege", 29},
    {"SeCreateGlobalPrivilege", 30},
    {"SeTrustedCredManAccessPrivilege", 31},
    {"SeRelabelPrivilege", 32},
    {"SeIncreaseWorkingSetPrivilege", 33},
    {"SeTimeZonePrivilege", 34},
    {"SeCreateSymbolicLinkPrivilege", 35},
    {"SeDelegateSessionUserImpersonatePrivilege", 36},
};

bool IsKnownLuid(const Luid& luid) {
  if (luid.high != 0) return false;
  for (const KnownPrivilege& privilege : kPrivileges) {
    if (privilege.luid == luid.low) return true;
  }
  return false;
}

// The stand-in process holds every privilege there is, as an administrator's backup does.
class PosixToken : public ProcessToken {
 public:
  Win32Error AdjustPrivilege(const Luid& luid, uint32_t /*attributes*/,
                             bool* notAllAssigned) override {
    if (notAllAssigned != nullptr) *notAllAssigned = !IsKnownLuid(luid);
    return win32::kSuccess;
  }
};

}  // namespace

Win32Error PosixOs::OpenProcessToken(uint32_t /*access*/, std::unique_ptr<ProcessToken>* token) {
  if (token == nullptr) return win32::kInvalidParameter;
  std::unique_ptr<ProcessToken> made(new (std::nothrow) PosixToken);
  if (!made) return win32::kNotEnoughMemory;
  *token = std::move(made);
  return win32::kSuccess;
}

Win32Error PosixOs::LookupPrivilegeValue(const char* name, Luid* luid) {
  if (name == nullptr || luid == nullptr) return win32::kInvalidParameter;
  try {
    const std::string wanted = FoldCase(name);
    for (const KnownPrivilege& privilege : kPrivileges) {
      if (FoldCase(privilege.name) == wanted) {
        luid->low = privilege.luid;
        luid->high = 0;
        return win32::kSuccess;
      }
    }
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
  return win32::kNoSuchPrivilege;
}

}  // namespace tarvex::posix
