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

  Win32Error CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                        std::unique_ptr<PipeEnd>* writeEnd) override;
  Win32Error CreateSuspendedThread(ThreadEntry entry, void* argument,
                                   std::unique_ptr<Thread>* thread) override;
  Win32Error CreateAutoResetEvent(std::unique_ptr<Event>* event) override;
  Win32Error CreateFile(std::u16string_view path, uint32_t access, uint32_t shareMode,
                        uint32_t disposition, uint32_t flagsAndAttributes,
                        std::unique_ptr<File>* file) override;
  Win32Error GetFileAttributes(const char* path, uint32_t* attributes) override;
  Win32Error OpenLog(const char* name, std::unique_ptr<File>* file) override;
  Win32Error OpenLocalMachineKey(const char* subKey, uint32_t access,
                                 std::unique_ptr<RegistryKey>* key) override;
  Win32Error OpenProcessToken(uint32_t access, std::unique_ptr<ProcessToken>* token) override;
  Win32Error LookupPrivilegeValue(const char* name, Luid* luid) override;
  Win32Error LoadLibrary(const char* path, std::unique_ptr<Module>* module) override;
  std::optional<std::string> SystemMessage(uint32_t code) override;
  SystemTime GetSystemTimeUtc() override;
  void WriteStandardOutput(std::string_view text) override;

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
