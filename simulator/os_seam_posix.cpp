/*
 * Implements the OS seam with flock, append-mode descriptors and the C library's environment
 * calls. Lock and Open each pass a fresh descriptor to an object that owns it and closes it when
 * destroyed.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "simulator/os_seam.h"

namespace tarvex::sim::os {

namespace {

// A flock belongs to the open file, not the process, so two of these on one path conflict even
// within one process.
class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { close(fd_); }  // closing the descriptor releases the lock

 private:
  int fd_;
};

class PosixAppendFile : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { close(fd_); }
  bool Append(std::string_view text) override {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(fd_, p, left);
      // A signal arrived before any byte was written, so the same range is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

FileLock::Result FileLock::Lock(const std::filesystem::path& path, bool create, bool wait,
                                std::unique_ptr<FileLock>* lock) {
  // Without O_CLOEXEC a program started by this process would inherit the descriptor and keep the
  // lock alive.
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, 0644);
  // flock needs no write access, so a read-only file can still be locked.
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileLock::Result::kMissing : FileLock::Result::kError;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Read errno before close, which may overwrite it.
    bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? FileLock::Result::kBusy : FileLock::Result::kError;
  }
  *lock = std::make_unique<PosixFileLock>(fd);
  return FileLock::Result::kTaken;
}

std::unique_ptr<AppendFile> AppendFile::Open(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixAppendFile>(fd);
}

uint64_t ProcessId() { return static_cast<uint64_t>(getpid()); }

void SetEnvironment(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace tarvex::sim::os
