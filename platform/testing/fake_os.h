// An in-memory Os for the platform services' tests: a registry, file attributes, modules
// with exports and message texts, a system message table, privileges and a fixed clock.
// What these services don't use (pipes, threads, events, files) fails with kNotSupported.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"

namespace tarvex::testing {

struct FakeRegistryValue {
  uint32_t type = win32::kRegSz;
  std::string data;  // raw bytes, terminator included only when written
};

struct FakeModuleSpec {
  std::set<std::string> exports;
  std::map<uint32_t, std::string> messages;
};

class FakeOs : public Os {
 public:
  // HKLM\<key> values; a missing key fails to open with kHrFileNotFound.
  std::map<std::string, std::map<std::string, FakeRegistryValue>> registry;
  std::map<std::string, uint32_t> attributes;       // path -> file attributes
  std::map<std::string, FakeModuleSpec> libraries;  // path as loaded -> module
  std::map<uint32_t, std::string> systemMessages;
  std::set<std::string> privileges = {"SeBackupPrivilege", "SeRestorePrivilege"};
  Win32Error openTokenError = win32::kSuccess;
  Win32Error adjustError = win32::kSuccess;
  SystemTime now{2004, 3, 7, 9, 5, 2, 0};

  // What the services asked for.
  std::vector<std::string> loadRequests;
  std::vector<std::string> symbolRequests;
  std::vector<uint32_t> keyAccess;
  std::vector<uint32_t> adjustedAttributes;
  int openKeys = 0;
  int openModules = 0;
  int openTokens = 0;

  Win32Error CreatePipe(uint32_t, std::unique_ptr<PipeEnd>*, std::unique_ptr<PipeEnd>*) override {
    return win32::kNotSupported;
  }
  Win32Error CreateSuspendedThread(ThreadEntry, void*, std::unique_ptr<Thread>*) override {
    return win32::kNotSupported;
  }
  Win32Error CreateAutoResetEvent(std::unique_ptr<Event>*) override { return win32::kNotSupported; }
  Win32Error CreateFile(std::u16string_view, uint32_t, uint32_t, uint32_t, uint32_t,
                        std::unique_ptr<File>*) override {
    return win32::kNotSupported;
  }
  Win32Error OpenLog(const char*, std::unique_ptr<File>*) override { return win32::kNotSupported; }

  Win32Error GetFileAttributes(const char* path, uint32_t* result) override {
    auto it = attributes.find(path);
    if (it == attributes.end()) return win32::kFileNotFound;
    *result = it->second;
    return win32::kSuccess;
  }

  Win32Error OpenLocalMachineKey(const char* subKey, uint32_t access,
                                 std::unique_ptr<RegistryKey>* key) override {
    keyAccess.push_back(access);
    auto it = registry.find(subKey);
    if (it == registry.end()) return win32::kFileNotFound;
    *key = std::make_unique<Key>(this, &it->second);
    return win32::kSuccess;
  }

  Win32Error OpenProcessToken(uint32_t access, std::unique_ptr<ProcessToken>* token) override {
    if (openTokenError != win32::kSuccess) return openTokenError;
    if (access != (win32::kTokenAdjustPrivileges | win32::kTokenQuery)) return win32::kAccessDenied;
    *token = std::make_unique<Token>(this);
    return win32::kSuccess;
  }

  Win32Error LookupPrivilegeValue(const char* name, Luid* luid) override {
    if (privileges.count(name) == 0) return win32::kNoSuchPrivilege;
    luid->low = 17;
    return win32::kSuccess;
  }

  Win32Error LoadLibrary(const char* path, std::unique_ptr<Module>* module) override {
    loadRequests.push_back(path);
    auto it = libraries.find(path);
    if (it == libraries.end()) return win32::kModNotFound;
    *module = std::make_unique<FakeModule>(this, &it->second);
    return win32::kSuccess;
  }

  std::optional<std::string> SystemMessage(uint32_t code) override {
    auto it = systemMessages.find(code);
    if (it == systemMessages.end()) return std::nullopt;
    return it->second;
  }

  SystemTime GetSystemTimeUtc() override { return now; }
  void WriteStandardOutput(std::string_view) override {}

 private:
  class Key : public RegistryKey {
   public:
    Key(FakeOs* os, const std::map<std::string, FakeRegistryValue>* values)
        : os_(os), values_(values) {
      ++os_->openKeys;
    }
    ~Key() override { --os_->openKeys; }
    Win32Error QueryValue(const char* name, uint32_t* type, void* buffer, uint32_t* size) override {
      auto it = values_->find(name);
      if (it == values_->end()) return win32::kFileNotFound;
      const std::string& data = it->second.data;
      if (type != nullptr) *type = it->second.type;
      uint32_t capacity = *size;
      *size = static_cast<uint32_t>(data.size());
      if (buffer == nullptr) return win32::kSuccess;
      if (capacity < data.size()) return win32::kMoreData;
      data.copy(static_cast<char*>(buffer), data.size());
      return win32::kSuccess;
    }

   private:
    FakeOs* os_;
    const std::map<std::string, FakeRegistryValue>* values_;
  };

  class Token : public ProcessToken {
   public:
    explicit Token(FakeOs* os) : os_(os) { ++os_->openTokens; }
    ~Token() override { --os_->openTokens; }
    Win32Error AdjustPrivilege(const Luid&, uint32_t attributes, bool* notAllAssigned) override {
      os_->adjustedAttributes.push_back(attributes);
      if (notAllAssigned != nullptr) *notAllAssigned = true;
      return os_->adjustError;
    }

   private:
    FakeOs* os_;
  };

  class FakeModule : public Module {
   public:
    FakeModule(FakeOs* os, const FakeModuleSpec* spec) : os_(os), spec_(spec) {
      ++os_->openModules;
    }
    ~FakeModule() override { --os_->openModules; }
    void* Symbol(const char* name) override {
      os_->symbolRequests.push_back(name);
      return spec_->exports.count(name) != 0 ? &anchor_ : nullptr;
    }
    std::optional<std::string> Message(uint32_t code) override {
      auto it = spec_->messages.find(code);
      if (it == spec_->messages.end()) return std::nullopt;
      return it->second;
    }

   private:
    FakeOs* os_;
    const FakeModuleSpec* spec_;
    char anchor_ = 0;  // an address to hand out; never called
  };
};

}  // namespace tarvex::testing
