#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

// A list of one privilege: the 16 bytes that the adjustment is given.
static_assert(sizeof(TOKEN_PRIVILEGES) == 16, "one privilege entry makes 16 bytes");

class Win32Token : public ProcessToken {
 public:
  explicit Win32Token(ScopedKernelHandle handle) : handle_(std::move(handle)) {}

  Win32Error AdjustPrivilege(const Luid& luid, uint32_t attributes, bool* notAllAssigned) override {
    if (notAllAssigned != nullptr) *notAllAssigned = false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = luid.low;
    privileges.Privileges[0].Luid.HighPart = luid.high;
    privileges.Privileges[0].Attributes = attributes;
    if (!::AdjustTokenPrivileges(handle_.get(), FALSE, &privileges, sizeof privileges, nullptr,
                                 nullptr)) {
      return LastFailure();
    }
    // Success even for a privilege the account does not hold; only the last error tells.
    if (notAllAssigned != nullptr) *notAllAssigned = ::GetLastError() == ERROR_NOT_ALL_ASSIGNED;
    return win32::kSuccess;
  }

 private:
  ScopedKernelHandle handle_;
};

}  // namespace

Win32Error Win32Os::OpenProcessToken(uint32_t access, std::unique_ptr<ProcessToken>* token) {
  if (token == nullptr) return win32::kInvalidParameter;
  ScopedKernelHandle handle;
  if (!::OpenProcessToken(::GetCurrentProcess(), access, handle.Receive())) return LastFailure();
  std::unique_ptr<ProcessToken> made(new (std::nothrow) Win32Token(std::move(handle)));
  if (!made) return win32::kNotEnoughMemory;
  *token = std::move(made);
  return win32::kSuccess;
}

Win32Error Win32Os::LookupPrivilegeValue(const char* name, Luid* luid) {
  if (name == nullptr || luid == nullptr) return win32::kInvalidParameter;
  LUID found{};
  if (!::LookupPrivilegeValueA(nullptr, name, &found)) return LastFailure();
  luid->low = found.LowPart;
  luid->high = found.HighPart;
  return win32::kSuccess;
}

}  // namespace tarvex::win32
