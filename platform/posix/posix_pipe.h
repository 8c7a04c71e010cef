// One end of a POSIX pipe standing in for an anonymous Win32 pipe.
#pragma once

#include <atomic>

#include "platform/os.h"
#include "platform/posix/scoped_fd.h"

namespace tarvex::posix {

// The descriptor is non-blocking: a transfer that would block waits in poll() for the pipe or
// for the end's wake descriptor, which Shut makes readable for good.
class PosixPipeEnd : public PipeEnd {
 public:
  PosixPipeEnd(ScopedFd fd, ScopedFd wake) : fd_(std::move(fd)), wake_(std::move(wake)) {}
  PosixPipeEnd(const PosixPipeEnd&) = delete;
  PosixPipeEnd& operator=(const PosixPipeEnd&) = delete;

  Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override;
  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override;
  void Shut() override;

  // For tests of the stand-in itself.
  int fd() const { return fd_.get(); }

 private:
  // Waits until the pipe is ready for `events`; false once the end is shut.
  bool AwaitReady(short events);

  ScopedFd fd_;
  ScopedFd wake_;
  std::atomic<bool> shut_{false};
};

// Threads that the backend makes block SIGPIPE for their whole life: a pipe write on one
// then needs no mask of its own (a write on any other thread, Java's say, blocks it around
// itself). Called once at the start of such a thread.
void BlockSigpipeForThisThread() noexcept;

}  // namespace tarvex::posix
