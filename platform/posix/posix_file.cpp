#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/path_rules.h"
#include "platform/posix/errno_map.h"
#include "platform/posix/posix_os.h"
#include "platform/posix/scoped_fd.h"
#include "platform/transfer_checks.h"
#include "platform/unicode_text.h"

namespace tarvex::posix {

namespace {

constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;
constexpr uint32_t kGenericAll = 0x10000000u;
constexpr uint32_t kFileReadData = 0x1;
constexpr uint32_t kFileWriteData = 0x2;
constexpr uint32_t kFileAppendData = 0x4;

class PosixFile : public File {
 public:
  explicit PosixFile(ScopedFd fd) : fd_(std::move(fd)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (auto result = EndsBeforeTransfer(buffer, count, written)) return *result;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
      const ssize_t put =
          RetryOnInterrupt([&] { return ::write(fd_.get(), bytes + done, count - done); });
      if (put < 0) {
        const int error = errno;
        if (written != nullptr) *written = done;
        // A handle opened without write access is refused as Windows refuses it.
        return error == EBADF ? win32::kAccessDenied : Win32FromErrno(error);
      }
      done += static_cast<uint32_t>(put);
    }
    if (written != nullptr) *written = done;
    return win32::kSuccess;
  }

 private:
  ScopedFd fd_;
};

Win32Error ResolveNarrow(std::string_view path, std::string* host) {
  return ResolveWindowsPath(path, PathEnvironment::FromProcess(), host);
}

}  // namespace

Win32Error PosixOs::CreateFile(std::u16string_view path, uint32_t access, uint32_t shareMode,
                               uint32_t disposition, uint32_t /*flagsAndAttributes*/,
                               std::unique_ptr<File>* file) {
  if (file == nullptr) return win32::kInvalidParameter;
  if (size_t end = path.find(u'\0'); end != std::u16string_view::npos) path = path.substr(0, end);
  if (disposition < kCreateNew || disposition > kTruncateExisting) return win32::kInvalidParameter;
  const bool wantsWrite =
      (access & (win32::kGenericWrite | kGenericAll | kFileWriteData | kFileAppendData)) != 0;
  const bool wantsRead = (access & (win32::kGenericRead | kGenericAll | kFileReadData)) != 0;
  if (disposition == kTruncateExisting && !wantsWrite) return win32::kInvalidParameter;
  const bool truncates = disposition == win32::kCreateAlways || disposition == kTruncateExisting;

  std::string host;
  try {
    if (Win32Error e = ResolveNarrow(Utf16ToUtf8(path), &host); e != win32::kSuccess) return e;
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }

  // Never O_TRUNC: the file may only change once the lock is ours.
  // Non-blocking only for the open itself, so that a FIFO can't hold it up.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (wantsWrite || truncates) {
    flags |= (wantsRead || !wantsWrite) ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (disposition == kCreateNew) flags |= O_CREAT | O_EXCL;
  if (disposition == win32::kCreateAlways || disposition == kOpenAlways) flags |= O_CREAT;

  ScopedFd fd(RetryOnInterrupt([&] { return open(host.c_str(), flags, 0666); }));
  if (!fd.valid()) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return (flags & O_CREAT) ? win32::kPathNotFound : Win32FromMissing(host);
    }
    return Win32FromErrno(error);
  }
  if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return Win32FromErrno(errno);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Win32FromErrno(errno);
  if (S_ISDIR(info.st_mode)) return win32::kAccessDenied;

  const int lock = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const int locked = RetryOnInterrupt([&] { return flock(fd.get(), lock); });
  if (locked != 0 && errno == EWOULDBLOCK) return win32::kSharingViolation;
  // Another failure means the file system keeps no such locks: go on without.

  if (truncates && S_ISREG(info.st_mode) && info.st_size != 0) {
    if (ftruncate(fd.get(), 0) != 0) return Win32FromErrno(errno);
  }
  std::unique_ptr<File> made(new (std::nothrow) PosixFile(std::move(fd)));
  if (!made) return win32::kNotEnoughMemory;
  *file = std::move(made);
  return win32::kSuccess;
}

Win32Error PosixOs::OpenLog(const char* name, std::unique_ptr<File>* file) {
  if (name == nullptr || file == nullptr) return win32::kInvalidParameter;
  // O_APPEND puts every write at the end, even against other processes; O_NOFOLLOW refuses
  // a link planted under the log's name; O_NONBLOCK keeps a FIFO from holding the open up.
  // The log is there nearly always: an open without O_CREAT does not take the directory's
  // lock, which every thread's line would otherwise wait for.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  ScopedFd fd(RetryOnInterrupt([&] { return open(name, kFlags); }));
  if (!fd.valid() && errno == ENOENT) {
    fd.Reset(RetryOnInterrupt([&] { return open(name, kFlags | O_CREAT, 0666); }));
  }
  if (!fd.valid()) {
    const int error = errno;
    // A FIFO without a reader (ENXIO) and a link are refused like any other thing that is
    // no file of its own.
    return error == ELOOP || error == ENXIO || error == EISDIR ? win32::kAccessDenied
                                                               : Win32FromErrno(error);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Win32FromErrno(errno);
  if (!S_ISREG(info.st_mode)) return win32::kAccessDenied;
  std::unique_ptr<File> made(new (std::nothrow) PosixFile(std::move(fd)));
  if (!made) return win32::kNotEnoughMemory;
  *file = std::move(made);
  return win32::kSuccess;
}

Win32Error PosixOs::GetFileAttributes(const char* path, uint32_t* attributes) {
  if (path == nullptr || attributes == nullptr) return win32::kInvalidParameter;
  std::string host;
  try {
    if (Win32Error e = ResolveNarrow(path, &host); e != win32::kSuccess) return e;
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Win32FromMissing(host);
    return Win32FromErrno(error);
  }
  if (S_ISDIR(info.st_mode)) {
    *attributes = win32::kFileAttributeDirectory;
  } else if (S_ISREG(info.st_mode)) {
    *attributes = win32::kFileAttributeNormal;
  } else {
    // Character and block devices, and also pipes and sockets: nothing a file reader or a
    // library loader may take for a plain file.
    *attributes = win32::kFileAttributeDevice;
  }
  return win32::kSuccess;
}

}  // namespace tarvex::posix
