#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(ScopedRegistryKey key) : key_(std::move(key)) {}

  Win32Error QueryValue(const char* name, uint32_t* type, void* buffer, uint32_t* size) override {
    DWORD foundType = 0;
    DWORD foundSize = size != nullptr ? *size : 0;
    const LONG result =
        ::RegQueryValueExA(key_.get(), name, nullptr, type != nullptr ? &foundType : nullptr,
                           static_cast<BYTE*>(buffer), size != nullptr ? &foundSize : nullptr);
    if (type != nullptr && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)) {
      *type = foundType;
    }
    if (size != nullptr && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)) {
      *size = foundSize;
    }
    return static_cast<Win32Error>(result);
  }

 private:
  ScopedRegistryKey key_;
};

}  // namespace

Win32Error Win32Os::OpenLocalMachineKey(const char* subKey, uint32_t access,
                                        std::unique_ptr<RegistryKey>* key) {
  if (key == nullptr) return win32::kInvalidParameter;
  ScopedRegistryKey opened;
  const LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, access, opened.Receive());
  if (result != ERROR_SUCCESS) return static_cast<Win32Error>(result);
  std::unique_ptr<RegistryKey> made(new (std::nothrow) Win32RegistryKey(std::move(opened)));
  if (!made) return win32::kNotEnoughMemory;
  *key = std::move(made);
  return win32::kSuccess;
}

}  // namespace tarvex::win32
