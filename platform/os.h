// What Tarvex needs of the operating system, and nothing more.
//
// Every failure is a Win32 error number (0 is success) on both backends; callers turn it
// into an HRESULT with HResultFromWin32. Objects handed out own their OS resource and
// release it when destroyed. Narrow paths and registry data are in the process's "ANSI"
// code page (UTF-8 on POSIX); message texts are UTF-8 on both; wide texts are UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32_error.h"

namespace tarvex {

// Values passed through to the OS as Windows defines them.
namespace win32 {
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kFileShareRead = 0x1;
inline constexpr uint32_t kFileShareWrite = 0x2;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileFlagSequentialScan = 0x08000000u;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeDevice = 0x40;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;
inline constexpr uint32_t kTokenAdjustPrivileges = 0x20;
inline constexpr uint32_t kTokenQuery = 0x8;
inline constexpr uint32_t kSePrivilegeEnabled = 2;
}  // namespace win32

// One end of an anonymous pipe. Destroying it closes that end.
class PipeEnd {
 public:
  virtual ~PipeEnd() = default;
  // One read of at most `count` bytes; returns as soon as any byte is there. An empty pipe
  // whose write end is closed fails with kBrokenPipe (109).
  virtual Win32Error Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  // Blocks until all `count` bytes are in the pipe. A pipe whose read end is closed fails
  // with kNoData (232), also a write that was already waiting when it closed (where Windows
  // says kBrokenPipe, 109); the process never receives SIGPIPE.
  virtual Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
  // From any thread, also while another one is blocked in Read or Write on this end: that
  // transfer ends soon and every later one at once, with kOperationAborted (995). The end's
  // handle stays open until the end is destroyed, so a thread still using it never meets a
  // reused one. (Windows before Vista cannot end a transfer already blocked: it ends when
  // the pipe moves.)
  virtual void Shut() = 0;
};

// A thread made suspended. A thread that was never resumed never runs its entry: destroying
// it releases it. Destroying a resumed thread closes the handle; it does not stop the thread.
class Thread {
 public:
  virtual ~Thread() = default;
  virtual Win32Error Resume() = 0;
  // Waits without time limit for the thread to end.
  virtual Win32Error Join() = 0;
};

// An auto-reset event, initially not signalled.
class Event {
 public:
  virtual ~Event() = default;
  virtual Win32Error Set() = 0;
  // Waits without time limit; releases one waiter and resets.
  virtual Win32Error Wait() = 0;
  // As Wait, but gives kWaitTimeout once `milliseconds` have passed unsignalled.
  virtual Win32Error WaitFor(uint32_t milliseconds) = 0;
};

class File {
 public:
  virtual ~File() = default;
  virtual Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // As RegQueryValueExA: on entry *size is the buffer's size (buffer may be null to ask for
  // the size); on return the data's size. Too small a buffer gives kMoreData with *size set.
  virtual Win32Error QueryValue(const char* name, uint32_t* type, void* buffer, uint32_t* size) = 0;
};

struct Luid {
  uint32_t low = 0;
  int32_t high = 0;
};

class ProcessToken {
 public:
  virtual ~ProcessToken() = default;
  // Enables or disables one privilege. Success even when the account does not hold the
  // privilege (Windows then reports kNotAllAssigned as the last error; *notAllAssigned says so).
  virtual Win32Error AdjustPrivilege(const Luid& luid, uint32_t attributes,
                                     bool* notAllAssigned) = 0;
};

// A loaded library. Destroying it unloads it (the OS counts loads per module).
class Module {
 public:
  virtual ~Module() = default;
  // Null when the module has no such export.
  virtual void* Symbol(const char* name) = 0;
  // The module's own message text for a code, as FormatMessageA with
  // FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK
  // gives it (an insert such as %1 stays in the text); none if absent.
  virtual std::optional<std::string> Message(uint32_t code) = 0;
};

struct SystemTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

using ThreadEntry = void (*)(void* argument);

class Os {
 public:
  virtual ~Os() = default;

  // The process-wide backend of this platform.
  static Os& Default();

  // An anonymous pipe; `sizeHint` is the suggested buffer size in bytes (only a hint).
  virtual Win32Error CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                                std::unique_ptr<PipeEnd>* writeEnd) = 0;
  // A thread with the default stack size that runs entry(argument) once resumed.
  virtual Win32Error CreateSuspendedThread(ThreadEntry entry, void* argument,
                                           std::unique_ptr<Thread>* thread) = 0;
  virtual Win32Error CreateAutoResetEvent(std::unique_ptr<Event>* event) = 0;

  // As CreateFileW. Share mode 0 takes the file exclusively; a file that another holder has
  // taken fails with kSharingViolation and is left untouched.
  virtual Win32Error CreateFile(std::u16string_view path, uint32_t access, uint32_t shareMode,
                                uint32_t disposition, uint32_t flagsAndAttributes,
                                std::unique_ptr<File>* file) = 0;
  // As GetFileAttributesA.
  virtual Win32Error GetFileAttributes(const char* path, uint32_t* attributes) = 0;

  // Opens the log file `name`, a bare file name in the current directory, to append to it:
  // created when missing and shared with other readers and writers. Each Write lands whole
  // at the end of the file, whatever other handles and processes append meanwhile, and
  // writes each "\n" as the platform's line end (CR LF on Windows). A symbolic link or
  // reparse point, a directory, a device or a FIFO is refused with kAccessDenied, without
  // blocking. The handle is not inherited by child processes.
  virtual Win32Error OpenLog(const char* name, std::unique_ptr<File>* file) = 0;

  // As RegOpenKeyExA on HKEY_LOCAL_MACHINE.
  virtual Win32Error OpenLocalMachineKey(const char* subKey, uint32_t access,
                                         std::unique_ptr<RegistryKey>* key) = 0;

  virtual Win32Error OpenProcessToken(uint32_t access, std::unique_ptr<ProcessToken>* token) = 0;
  // As LookupPrivilegeValueA on the local system; an unknown name gives kNoSuchPrivilege.
  virtual Win32Error LookupPrivilegeValue(const char* name, Luid* luid) = 0;

  // As LoadLibraryA, without letting the current directory or PATH supply a library: a path
  // is loaded with its dependencies from its own directory; a bare name is found on Windows
  // only in the directory of Tarvex.dll and then the system directory, on POSIX by the
  // loader's own search (LD_LIBRARY_PATH, then the system's directories).
  virtual Win32Error LoadLibrary(const char* path, std::unique_ptr<Module>* module) = 0;

  // The system's message text for a code, as FormatMessageA with FORMAT_MESSAGE_FROM_SYSTEM |
  // FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK gives it (an insert such as
  // %1 stays in the text); none if the system has no text for it.
  virtual std::optional<std::string> SystemMessage(uint32_t code) = 0;

  virtual SystemTime GetSystemTimeUtc() = 0;

  // Writes to the process's standard output and flushes.
  virtual void WriteStandardOutput(std::string_view text) = 0;
};

// The declarations of a backend that implements every call above, for its class body: one
// list, held to the class above by `override`.
#define TARVEX_OS_OVERRIDES                                                                    \
  Win32Error CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,                  \
                        std::unique_ptr<PipeEnd>* writeEnd) override;                          \
  Win32Error CreateSuspendedThread(ThreadEntry entry, void* argument,                          \
                                   std::unique_ptr<Thread>* thread) override;                  \
  Win32Error CreateAutoResetEvent(std::unique_ptr<Event>* event) override;                     \
  Win32Error CreateFile(std::u16string_view path, uint32_t access, uint32_t shareMode,         \
                        uint32_t disposition, uint32_t flagsAndAttributes,                     \
                        std::unique_ptr<File>* file) override;                                 \
  Win32Error GetFileAttributes(const char* path, uint32_t* attributes) override;               \
  Win32Error OpenLog(const char* name, std::unique_ptr<File>* file) override;                  \
  Win32Error OpenLocalMachineKey(const char* subKey, uint32_t access,                          \
                                 std::unique_ptr<RegistryKey>* key) override;                  \
  Win32Error OpenProcessToken(uint32_t access, std::unique_ptr<ProcessToken>* token) override; \
  Win32Error LookupPrivilegeValue(const char* name, Luid* luid) override;                      \
  Win32Error LoadLibrary(const char* path, std::unique_ptr<Module>* module) override;          \
  std::optional<std::string> SystemMessage(uint32_t code) override;                            \
  SystemTime GetSystemTimeUtc() override;                                                      \
  void WriteStandardOutput(std::string_view text) override;

}  // namespace tarvex
