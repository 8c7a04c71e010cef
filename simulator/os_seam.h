// The few things the simulator needs of the OS that portable C++ does not offer: file locks
// whose holder is the process (so a mark goes away with a process that dies), appends that
// never interleave, the process id and the environment. One file per OS implements it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex::sim::os {

// An exclusive lock on a file, the same lock that a client's exclusive open takes (on POSIX
// flock), held until destroyed. Two holders in one process conflict as two processes do.
class FileLock {
 public:
  enum class Result { kTaken, kBusy, kMissing, kError };
  virtual ~FileLock() = default;

  // Takes the lock without waiting. With `create` a missing file is made (empty); without
  // it a missing file gives kMissing. The file's content is never touched.
  static Result TryTake(const std::filesystem::path& path, bool create,
                        std::unique_ptr<FileLock>* lock) {
    return Lock(path, create, false, lock);
  }
  // Waits for the lock; only for locks that every holder keeps for a short while.
  static Result Take(const std::filesystem::path& path, std::unique_ptr<FileLock>* lock) {
    return Lock(path, true, true, lock);
  }

 private:
  static Result Lock(const std::filesystem::path& path, bool create, bool wait,
                     std::unique_ptr<FileLock>* lock);
};

// A file opened for appending. Each Append is one write at the end of the file, so lines
// from several threads and processes never mix.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  static std::unique_ptr<AppendFile> Open(const std::filesystem::path& path);
  virtual bool Append(std::string_view text) = 0;
};

uint64_t ProcessId();

// Sets (or with a null value removes) a variable of the process environment.
void SetEnvironment(const char* name, const char* value);

}  // namespace tarvex::sim::os
