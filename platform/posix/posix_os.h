// The POSIX backend: stand-ins for the Win32 calls that Tarvex makes. Each group of calls
// lives in its own file (pipes, threads, events, files, registry, privileges, libraries,
// messages); this class only gathers them.
#pragma once

#include "platform/os.h"

namespace tarvex::posix {

class PosixOs : public Os {
 public:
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
};

}  // namespace tarvex::posix
