#include <new>
#include <string>

#include "platform/win32/library_search.h"
#include "platform/win32/messages.h"
#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

// Where LoadLibraryExW knows them; kept here for headers that predate them.
constexpr DWORD kLoadWithAlteredSearchPath = 0x00000008;
constexpr DWORD kLoadLibrarySearchDllLoadDir = 0x00000100;
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;

// Any object of this module: its allocation base is the module's handle.
const char kModuleAnchor = 0;

class Win32Module : public Module {
 public:
  explicit Win32Module(ScopedModule module) : module_(std::move(module)) {}

  void* Symbol(const char* name) override {
    if (name == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(module_.get(), name));
  }

  std::optional<std::string> Message(uint32_t code) override {
    return FormatMessageText(kModuleMessageFlags, module_.get(), code);
  }

 private:
  ScopedModule module_;
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// X:\... or \\server\share\...: nothing in it is taken from the current directory.
bool IsFullyQualified(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) {
    const wchar_t drive = path[0];
    return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  }
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool NamesAPath(const std::wstring& name) {
  return name.find_first_of(L"\\/:") != std::wstring::npos;
}

// The ANSI text as LoadLibraryA would take it.
bool AnsiToWide(const char* text, std::wstring* wide) {
  const int units = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return false;
  wide->assign(static_cast<size_t>(units), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, text, -1, wide->data(), units) != units) return false;
  wide->resize(static_cast<size_t>(units) - 1);
  return true;
}

// Calls `get(buffer, size)` (a GetModuleFileNameW or GetSystemDirectoryW) with a buffer that
// grows until the whole text fits.
template <typename Get>
Win32Error GrowingText(Get get, std::wstring* text) {
  for (DWORD size = MAX_PATH;; size *= 2) {
    text->assign(size, L'\0');
    const DWORD length = get(text->data(), size);
    if (length == 0) return LastFailure();
    if (length < size) {
      text->resize(length);
      return win32::kSuccess;
    }
    if (size >= 32768) return win32::kFilenameExcedRange;
  }
}

Win32Error Wrap(HMODULE handle, std::unique_ptr<Module>* module) {
  ScopedModule loaded(handle);
  std::unique_ptr<Module> made(new (std::nothrow) Win32Module(std::move(loaded)));
  if (!made) return win32::kNotEnoughMemory;
  *module = std::move(made);
  return win32::kSuccess;
}

}  // namespace

bool SystemHasSearchFlags() {
  // Documented test for the LOAD_LIBRARY_SEARCH_* flags (Windows 8, or 7 with KB2533623).
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr && ::GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

Win32Error LoadFullPath(const std::wstring& path, bool searchFlags, HMODULE* handle) {
  *handle = nullptr;
  if (!IsFullyQualified(path)) return win32::kModNotFound;
  // One form for the loader (no '/', no "..") without consulting the current directory.
  std::wstring full;
  if (Win32Error e = GrowingText(
          [&](wchar_t* buffer, DWORD size) {
            return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
          },
          &full);
      e != win32::kSuccess) {
    return e;
  }
  if (searchFlags) {
    *handle = ::LoadLibraryExW(full.c_str(), nullptr,
                               kLoadLibrarySearchDllLoadDir | kLoadLibrarySearchSystem32);
    if (*handle != nullptr) return win32::kSuccess;
    if (::GetLastError() != ERROR_INVALID_PARAMETER) return LastFailure();
  }
  *handle = ::LoadLibraryExW(full.c_str(), nullptr, kLoadWithAlteredSearchPath);
  return *handle != nullptr ? win32::kSuccess : LastFailure();
}

Win32Error OwnModuleDirectory(std::wstring* directory) {
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(&kModuleAnchor, &region, sizeof region) == 0) return LastFailure();
  const HMODULE self = static_cast<HMODULE>(region.AllocationBase);
  if (Win32Error e = GrowingText(
          [&](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(self, buffer, size); },
          directory);
      e != win32::kSuccess) {
    return e;
  }
  const size_t slash = directory->find_last_of(L"\\/");
  if (slash == std::wstring::npos) return win32::kPathNotFound;
  directory->resize(slash);
  return win32::kSuccess;
}

Win32Error LoadBareName(const std::wstring& name, bool searchFlags, HMODULE* handle) {
  *handle = nullptr;
  std::wstring directories[2];
  if (OwnModuleDirectory(&directories[0]) != win32::kSuccess) directories[0].clear();
  if (GrowingText([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); },
                  &directories[1]) != win32::kSuccess) {
    directories[1].clear();
  }
  for (const std::wstring& directory : directories) {
    if (directory.empty()) continue;
    const Win32Error e = LoadFullPath(directory + L"\\" + name, searchFlags, handle);
    // Only a library that isn't there sends the search on; one that is there but fails
    // to load is the answer, as the loader's own search would give it.
    if (e != win32::kModNotFound && e != win32::kFileNotFound && e != win32::kPathNotFound) {
      return e;
    }
  }
  return win32::kModNotFound;
}

Win32Error Win32Os::LoadLibrary(const char* path, std::unique_ptr<Module>* module) {
  if (path == nullptr || module == nullptr) return win32::kInvalidParameter;
  try {
    std::wstring name;
    if (!AnsiToWide(path, &name)) return LastFailure();
    if (name.empty()) return win32::kModNotFound;
    const bool searchFlags = SystemHasSearchFlags();
    HMODULE handle = nullptr;
    const Win32Error e = NamesAPath(name) ? LoadFullPath(name, searchFlags, &handle)
                                          : LoadBareName(name, searchFlags, &handle);
    if (e != win32::kSuccess) return e;
    return Wrap(handle, module);
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
}

}  // namespace tarvex::win32
