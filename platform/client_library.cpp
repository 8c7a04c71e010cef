#include "platform/client_library.h"

#include <array>
#include <iterator>
#include <cstring>

#include "platform/error_text.h"

namespace tarvex {
namespace {

constexpr const char kSetupKey[] = "SOFTWARE\\Microsoft\\Exchange\\Setup";
constexpr size_t kPathBufferSize = 1024;
// Room kept for the separator, "bin\\" and the terminator: 1024 - 1017 = 7 bytes, the
// name's own length is taken off the allowance as well.
constexpr size_t kDirectoryAllowance = 1017;

std::string ComposeLibraryPath(Os& os, const char* libraryName, const char* valueName) {
  std::unique_ptr<RegistryKey> key;
  if (os.OpenLocalMachineKey(kSetupKey, win32::kKeyRead, &key) != win32::kSuccess ||
      key == nullptr) {
    return {};
  }
  size_t nameLength = std::strlen(libraryName);
  if (nameLength > kDirectoryAllowance) return {};

  std::array<char, kPathBufferSize> buffer{};
  uint32_t type = 0;
  uint32_t size = static_cast<uint32_t>(kDirectoryAllowance - nameLength);
  if (key->QueryValue(valueName, &type, buffer.data(), &size) != win32::kSuccess) return {};
  if (type != win32::kRegSz || size <= 1 || size > kDirectoryAllowance - nameLength) return {};
  // Data stored without its own terminator still ends here.
  buffer[size] = '\0';

  std::string path(buffer.data());
  // Data that is only terminators names no directory; the bare name is the sound reading.
  if (path.empty()) return {};
  if (path.back() != '\\') path.push_back('\\');
  path.append("bin\\");
  path.append(libraryName);

  uint32_t attributes = 0;
  if (os.GetFileAttributes(path.c_str(), &attributes) != win32::kSuccess) return {};
  if ((attributes & (win32::kFileAttributeDirectory | win32::kFileAttributeDevice)) != 0) return {};
  return path;
}

}  // namespace

std::string LocateClientLibrary(Os& os, const char* libraryName, const char* valueName) {
  std::string path;
  try {
    path = ComposeLibraryPath(os, libraryName, valueName);
  } catch (...) {
    path.clear();
  }
  // Anything short of a file in the installation leaves the search to the loader.
  return path.empty() ? std::string(libraryName) : path;
}

bool ClientLibrary::Load(const std::string& path) {
  Unload();
  std::unique_ptr<Module> module;
  if (os_.LoadLibrary(path.c_str(), &module) != win32::kSuccess || module == nullptr) return false;
  module_ = std::move(module);
  return true;
}

void* ClientLibrary::Symbol(const char* name) const {
  return module_ == nullptr ? nullptr : module_->Symbol(name);
}

std::optional<std::string> ClientLibrary::LibraryErrorText(HRESULT code, bool libraryOnly) const {
  uint32_t bits = static_cast<uint32_t>(code);
  if (module_ != nullptr) {
    std::optional<std::string> message = module_->Message(bits);
    if (message.has_value() && !message->empty()) return FormatErrorText(code, *message);
  }
  if (libraryOnly) return std::nullopt;
  std::optional<std::string> message = os_.SystemMessage(bits);
  if (message.has_value() && !message->empty()) return FormatErrorText(code, *message);
  return std::nullopt;
}

#define TARVEX_BINDING(Table, name) \
  Binding<Table>{#name, [](Table& table, void* address) { StoreEntry(&table.name, address); }},
#define TARVEX_ESE_BINDING(name) TARVEX_BINDING(EseBackupClient, name)
#define TARVEX_EDB_BINDING(name) TARVEX_BINDING(EdbBackupClient, name)

EseBackupClient::EseBackupClient(Os& os) : ClientLibrary(os) {
  // Binding order is the library's table order.
  static const Binding<EseBackupClient> kBindings[] = {TARVEX_ESE_ENTRIES(TARVEX_ESE_BINDING)};
  static_assert(std::size(kBindings) == 33);
  try {
    Bind(*this, LocateClientLibrary(os, "ESEBCLI2.DLL", "ExchangeServerAdmin"), kBindings);
  } catch (...) {
    Unload();  // construction cannot fail: it only leaves the table not loaded
  }
}

EdbBackupClient::EdbBackupClient(Os& os) : ClientLibrary(os) {
  static const Binding<EdbBackupClient> kBindings[] = {TARVEX_EDB_ENTRIES(TARVEX_EDB_BINDING)};
  static_assert(std::size(kBindings) == 14);
  try {
    Bind(*this, LocateClientLibrary(os, "EDBBCLI.DLL", "AdminDest"), kBindings);
  } catch (...) {
    Unload();
  }
}

#undef TARVEX_EDB_BINDING
#undef TARVEX_ESE_BINDING
#undef TARVEX_BINDING

}  // namespace tarvex
