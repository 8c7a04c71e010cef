// One end of a POSIX pipe standing in for an anonymous Win32 pipe.
#pragma once

#include "platform/os.h"

namespace tarvex {

class PosixPipeEnd : public PipeEnd {
 public:
  explicit PosixPipeEnd(int fd) : fd_(fd) {}
  ~PosixPipeEnd() override;
  PosixPipeEnd(const PosixPipeEnd&) = delete;
  PosixPipeEnd& operator=(const PosixPipeEnd&) = delete;

  Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override;
  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override;

  // For tests of the stand-in itself.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Threads that the backend makes block SIGPIPE for their whole life: a pipe write on one
// then needs no mask of its own (a write on any other thread, Java's say, blocks it around
// itself). Called once at the start of such a thread.
void BlockSigpipeForThisThread() noexcept;

}  // namespace tarvex
