// The Windows side of the simulator's OS seam. A lock is a handle opened without sharing
// write access, so a client's exclusive open (share mode 0) and a second lock both fail with
// a sharing violation, while readers still get in, as flock lets them on POSIX.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdlib>

#include "simulator/os_seam.h"

namespace tarvex::sim::os {

namespace {

class Win32Handle {
 public:
  explicit Win32Handle(HANDLE handle) : handle_(handle) {}
  ~Win32Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32FileLock : public FileLock {
 public:
  explicit Win32FileLock(HANDLE handle) : handle_(handle) {}

 private:
  Win32Handle handle_;  // closing the handle releases the lock
};

HANDLE OpenForLock(const std::filesystem::path& path, bool create, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr,
                     create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Win32AppendFile : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE handle) : handle_(handle) {}
  bool Append(std::string_view text) override {
    // One write with append-only access lands at the end in one piece.
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!WriteFile(handle_.get(), p, chunk, &written, nullptr) || written == 0) return false;
      p += written;
      left -= written;
    }
    return true;
  }

 private:
  Win32Handle handle_;
};

}  // namespace

FileLock::Result FileLock::Lock(const std::filesystem::path& path, bool create, bool wait,
                                std::unique_ptr<FileLock>* lock) {
  for (;;) {
    HANDLE handle = OpenForLock(path, create, GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      handle = OpenForLock(path, create, GENERIC_READ);
    }
    if (handle != INVALID_HANDLE_VALUE) {
      *lock = std::make_unique<Win32FileLock>(handle);
      return FileLock::Result::kTaken;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return FileLock::Result::kMissing;
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
      return FileLock::Result::kError;
    }
    if (!wait) return FileLock::Result::kBusy;
    Sleep(1);  // holders keep these locks only for a short while
  }
}

std::unique_ptr<AppendFile> AppendFile::Open(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32AppendFile>(handle);
}

uint64_t ProcessId() { return static_cast<uint64_t>(GetCurrentProcessId()); }

// Through the C runtime, whose copy of the environment getenv reads; it passes the change
// on to the process's own block.
void SetEnvironment(const char* name, const char* value) {
  _putenv_s(name, value != nullptr ? value : "");
}

}  // namespace tarvex::sim::os
