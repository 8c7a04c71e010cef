#include "platform/fault_injecting_os.h"

#include <new>

namespace tarvex {

namespace {

// Each wrapper asks the fault plan before it passes a call on; the plan's owner must
// outlive every object it handed out.

class FaultPipeEnd : public PipeEnd {
 public:
  FaultPipeEnd(FaultInjectingOs& os, std::unique_ptr<PipeEnd> base)
      : os_(os), base_(std::move(base)) {}
  Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override {
    if (Win32Error e = os_.Check(OsOperation::kPipeRead); e != win32::kSuccess) {
      if (read != nullptr) *read = 0;
      return e;
    }
    return base_->Read(buffer, count, read);
  }
  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (Win32Error e = os_.Check(OsOperation::kPipeWrite); e != win32::kSuccess) {
      if (written != nullptr) *written = 0;
      return e;
    }
    return base_->Write(buffer, count, written);
  }
  void Shut() override { base_->Shut(); }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<PipeEnd> base_;
};

class FaultThread : public Thread {
 public:
  FaultThread(FaultInjectingOs& os, std::unique_ptr<Thread> base)
      : os_(os), base_(std::move(base)) {}
  Win32Error Resume() override {
    if (Win32Error e = os_.Check(OsOperation::kResumeThread); e != win32::kSuccess) return e;
    return base_->Resume();
  }
  Win32Error Join() override {
    if (Win32Error e = os_.Check(OsOperation::kJoinThread); e != win32::kSuccess) return e;
    return base_->Join();
  }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<Thread> base_;
};

class FaultEvent : public Event {
 public:
  FaultEvent(FaultInjectingOs& os, std::unique_ptr<Event> base) : os_(os), base_(std::move(base)) {}
  Win32Error Set() override {
    if (Win32Error e = os_.Check(OsOperation::kSetEvent); e != win32::kSuccess) return e;
    return base_->Set();
  }
  Win32Error Wait() override {
    if (Win32Error e = os_.Check(OsOperation::kWaitEvent); e != win32::kSuccess) return e;
    return base_->Wait();
  }
  Win32Error WaitFor(uint32_t milliseconds) override {
    if (Win32Error e = os_.Check(OsOperation::kWaitEvent); e != win32::kSuccess) return e;
    return base_->WaitFor(milliseconds);
  }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<Event> base_;
};

class FaultFile : public File {
 public:
  FaultFile(FaultInjectingOs& os, std::unique_ptr<File> base) : os_(os), base_(std::move(base)) {}
  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (Win32Error e = os_.Check(OsOperation::kFileWrite); e != win32::kSuccess) {
      if (written != nullptr) *written = 0;
      return e;
    }
    return base_->Write(buffer, count, written);
  }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<File> base_;
};

class FaultRegistryKey : public RegistryKey {
 public:
  FaultRegistryKey(FaultInjectingOs& os, std::unique_ptr<RegistryKey> base)
      : os_(os), base_(std::move(base)) {}
  Win32Error QueryValue(const char* name, uint32_t* type, void* buffer, uint32_t* size) override {
    if (Win32Error e = os_.Check(OsOperation::kQueryRegistryValue); e != win32::kSuccess) {
      return e;
    }
    return base_->QueryValue(name, type, buffer, size);
  }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<RegistryKey> base_;
};

class FaultToken : public ProcessToken {
 public:
  FaultToken(FaultInjectingOs& os, std::unique_ptr<ProcessToken> base)
      : os_(os), base_(std::move(base)) {}
  Win32Error AdjustPrivilege(const Luid& luid, uint32_t attributes, bool* notAllAssigned) override {
    if (Win32Error e = os_.Check(OsOperation::kAdjustPrivilege); e != win32::kSuccess) return e;
    return base_->AdjustPrivilege(luid, attributes, notAllAssigned);
  }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<ProcessToken> base_;
};

class FaultModule : public Module {
 public:
  FaultModule(FaultInjectingOs& os, std::unique_ptr<Module> base)
      : os_(os), base_(std::move(base)) {}
  void* Symbol(const char* name) override {
    if (os_.Check(OsOperation::kModuleSymbol) != win32::kSuccess) return nullptr;
    return base_->Symbol(name);
  }
  std::optional<std::string> Message(uint32_t code) override { return base_->Message(code); }

 private:
  FaultInjectingOs& os_;
  std::unique_ptr<Module> base_;
};

// Wraps what the base handed out; a wrapper that can't be made fails the call as the
// system would for want of memory.
template <typename Wrapper, typename Interface>
Win32Error Wrap(FaultInjectingOs& os, Win32Error result, std::unique_ptr<Interface>* made,
                std::unique_ptr<Interface>* out) {
  if (result != win32::kSuccess) return result;
  std::unique_ptr<Interface> wrapped(new (std::nothrow) Wrapper(os, std::move(*made)));
  if (!wrapped) return win32::kNotEnoughMemory;
  *out = std::move(wrapped);
  return win32::kSuccess;
}

}  // namespace

FaultInjectingOs::FaultInjectingOs(Os& base) : base_(base) {}

void FaultInjectingOs::FailAt(OsOperation operation, uint32_t nth, Win32Error error, bool once) {
  std::lock_guard<std::mutex> lock(mutex_);
  Plan plan;
  plan.failAtCall = calls_[operation] + (nth == 0 ? 1 : nth);
  plan.error = error;
  plan.once = once;
  plans_[operation] = plan;
}

void FaultInjectingOs::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  plans_.clear();
  calls_.clear();
}

uint32_t FaultInjectingOs::Calls(OsOperation operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

Win32Error FaultInjectingOs::Check(OsOperation operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t call = ++calls_[operation];
  auto it = plans_.find(operation);
  if (it == plans_.end() || call < it->second.failAtCall) return win32::kSuccess;
  const Win32Error error = it->second.error;
  if (it->second.once) plans_.erase(it);
  return error;
}

Win32Error FaultInjectingOs::CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                                        std::unique_ptr<PipeEnd>* writeEnd) {
  if (Win32Error e = Check(OsOperation::kCreatePipe); e != win32::kSuccess) return e;
  if (readEnd == nullptr || writeEnd == nullptr)
    return base_.CreatePipe(sizeHint, readEnd, writeEnd);
  std::unique_ptr<PipeEnd> reader, writer;
  if (Win32Error e = base_.CreatePipe(sizeHint, &reader, &writer); e != win32::kSuccess) return e;
  std::unique_ptr<PipeEnd> wrappedReader, wrappedWriter;
  if (Win32Error e = Wrap<FaultPipeEnd>(*this, win32::kSuccess, &reader, &wrappedReader);
      e != win32::kSuccess) {
    return e;
  }
  if (Win32Error e = Wrap<FaultPipeEnd>(*this, win32::kSuccess, &writer, &wrappedWriter);
      e != win32::kSuccess) {
    return e;
  }
  *readEnd = std::move(wrappedReader);
  *writeEnd = std::move(wrappedWriter);
  return win32::kSuccess;
}

Win32Error FaultInjectingOs::CreateSuspendedThread(ThreadEntry entry, void* argument,
                                                   std::unique_ptr<Thread>* thread) {
  if (Win32Error e = Check(OsOperation::kCreateThread); e != win32::kSuccess) return e;
  if (thread == nullptr) return base_.CreateSuspendedThread(entry, argument, thread);
  std::unique_ptr<Thread> made;
  return Wrap<FaultThread>(*this, base_.CreateSuspendedThread(entry, argument, &made), &made,
                           thread);
}

Win32Error FaultInjectingOs::CreateAutoResetEvent(std::unique_ptr<Event>* event) {
  if (Win32Error e = Check(OsOperation::kCreateEvent); e != win32::kSuccess) return e;
  if (event == nullptr) return base_.CreateAutoResetEvent(event);
  std::unique_ptr<Event> made;
  return Wrap<FaultEvent>(*this, base_.CreateAutoResetEvent(&made), &made, event);
}

Win32Error FaultInjectingOs::CreateFile(std::u16string_view path, uint32_t access,
                                        uint32_t shareMode, uint32_t disposition,
                                        uint32_t flagsAndAttributes, std::unique_ptr<File>* file) {
  if (Win32Error e = Check(OsOperation::kCreateFile); e != win32::kSuccess) return e;
  if (file == nullptr) {
    return base_.CreateFile(path, access, shareMode, disposition, flagsAndAttributes, file);
  }
  std::unique_ptr<File> made;
  return Wrap<FaultFile>(
      *this, base_.CreateFile(path, access, shareMode, disposition, flagsAndAttributes, &made),
      &made, file);
}

Win32Error FaultInjectingOs::OpenLog(const char* name, std::unique_ptr<File>* file) {
  if (Win32Error e = Check(OsOperation::kOpenLog); e != win32::kSuccess) return e;
  if (file == nullptr) return base_.OpenLog(name, file);
  std::unique_ptr<File> made;
  return Wrap<FaultFile>(*this, base_.OpenLog(name, &made), &made, file);
}

Win32Error FaultInjectingOs::GetFileAttributes(const char* path, uint32_t* attributes) {
  if (Win32Error e = Check(OsOperation::kGetFileAttributes); e != win32::kSuccess) return e;
  return base_.GetFileAttributes(path, attributes);
}

Win32Error FaultInjectingOs::OpenLocalMachineKey(const char* subKey, uint32_t access,
                                                 std::unique_ptr<RegistryKey>* key) {
  if (Win32Error e = Check(OsOperation::kOpenRegistryKey); e != win32::kSuccess) return e;
  if (key == nullptr) return base_.OpenLocalMachineKey(subKey, access, key);
  std::unique_ptr<RegistryKey> made;
  return Wrap<FaultRegistryKey>(*this, base_.OpenLocalMachineKey(subKey, access, &made), &made,
                                key);
}

Win32Error FaultInjectingOs::OpenProcessToken(uint32_t access,
                                              std::unique_ptr<ProcessToken>* token) {
  if (Win32Error e = Check(OsOperation::kOpenProcessToken); e != win32::kSuccess) return e;
  if (token == nullptr) return base_.OpenProcessToken(access, token);
  std::unique_ptr<ProcessToken> made;
  return Wrap<FaultToken>(*this, base_.OpenProcessToken(access, &made), &made, token);
}

Win32Error FaultInjectingOs::LookupPrivilegeValue(const char* name, Luid* luid) {
  if (Win32Error e = Check(OsOperation::kLookupPrivilegeValue); e != win32::kSuccess) return e;
  return base_.LookupPrivilegeValue(name, luid);
}

Win32Error FaultInjectingOs::LoadLibrary(const char* path, std::unique_ptr<Module>* module) {
  if (Win32Error e = Check(OsOperation::kLoadLibrary); e != win32::kSuccess) return e;
  if (module == nullptr) return base_.LoadLibrary(path, module);
  std::unique_ptr<Module> made;
  return Wrap<FaultModule>(*this, base_.LoadLibrary(path, &made), &made, module);
}

std::optional<std::string> FaultInjectingOs::SystemMessage(uint32_t code) {
  return base_.SystemMessage(code);
}

SystemTime FaultInjectingOs::GetSystemTimeUtc() { return base_.GetSystemTimeUtc(); }

void FaultInjectingOs::WriteStandardOutput(std::string_view text) {
  base_.WriteStandardOutput(text);
}

}  // namespace tarvex
