// A wrapper of an Os that fails chosen operations, for tests (in the manner of LevelDB's
// fault-injection Env). Production code never sees it; tests pass it where an Os& is taken.
#pragma once

#include <cstdint>
#include <mutex>
#include <map>

#include "platform/os.h"

namespace tarvex {

enum class OsOperation {
  kCreatePipe,
  kPipeRead,
  kPipeWrite,
  kCreateThread,
  kResumeThread,
  kJoinThread,
  kCreateEvent,
  kSetEvent,
  kWaitEvent,
  kCreateFile,
  kFileWrite,
  kGetFileAttributes,
  kOpenLog,
  kOpenRegistryKey,
  kQueryRegistryValue,
  kOpenProcessToken,
  kLookupPrivilegeValue,
  kAdjustPrivilege,
  kLoadLibrary,
  kModuleSymbol,  // a failure makes the export missing (Symbol gives null)
};

class FaultInjectingOs : public Os {
 public:
  explicit FaultInjectingOs(Os& base);

  // Fail `operation` with `error` at its n-th call from now (1 = the next call): only that
  // call when `once`, else that call and every later one.
  void FailAt(OsOperation operation, uint32_t nth, Win32Error error, bool once = true);
  // Fail the next call of `operation` and every later one.
  void FailFromNow(OsOperation operation, Win32Error error) { FailAt(operation, 1, error, false); }
  void FailOnce(OsOperation operation, Win32Error error) { FailAt(operation, 1, error, true); }
  // Forget every planned failure.
  void Reset();
  // Calls of `operation` seen since construction or the last Reset.
  uint32_t Calls(OsOperation operation) const;

  // The error to fail this call with, or kSuccess; counts the call. Used by the wrappers.
  Win32Error Check(OsOperation operation);

  TARVEX_OS_OVERRIDES

 private:
  struct Plan {
    uint32_t failAtCall = 0;  // absolute call number
    Win32Error error = win32::kSuccess;
    bool once = true;
  };
  Os& base_;
  mutable std::mutex mutex_;
  std::map<OsOperation, uint32_t> calls_;
  std::map<OsOperation, Plan> plans_;
};

}  // namespace tarvex
