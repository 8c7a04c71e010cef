#include <new>

#include "platform/win32/messages.h"
#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex {

namespace {

using win32os::LastFailure;
using win32os::ScopedModule;

class Win32Module : public Module {
 public:
  explicit Win32Module(ScopedModule module) : module_(std::move(module)) {}

  void* Symbol(const char* name) override {
    if (name == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(module_.get(), name));
  }

  std::optional<std::string> Message(uint32_t code) override {
    return win32os::FormatMessageText(win32os::kModuleMessageFlags, module_.get(), code);
  }

 private:
  ScopedModule module_;
};

}  // namespace

Win32Error Win32Os::LoadLibrary(const char* path, std::unique_ptr<Module>* module) {
  if (path == nullptr || module == nullptr) return win32::kInvalidParameter;
  ScopedModule loaded(::LoadLibraryA(path));
  if (!loaded.valid()) return LastFailure();
  std::unique_ptr<Module> made(new (std::nothrow) Win32Module(std::move(loaded)));
  if (!made) return win32::kNotEnoughMemory;
  *module = std::move(made);
  return win32::kSuccess;
}

}  // namespace tarvex
