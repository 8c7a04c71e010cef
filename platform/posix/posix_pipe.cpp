#include "platform/posix/posix_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/posix/errno_map.h"
#include "platform/posix/posix_os.h"
#include "platform/transfer_checks.h"

namespace tarvex::posix {

namespace {

// Set in a thread whose SIGPIPE stays blocked until it ends.
thread_local bool sigpipeBlockedForLife = false;

// Takes off the SIGPIPE that this thread's own write raised: it is pending for the thread
// alone, and would otherwise wait there for the thread's end.
void TakeRaisedSigpipe() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  const timespec noWait{0, 0};
  (void)RetryOnInterrupt([&] { return sigtimedwait(&pipeOnly, nullptr, &noWait); });
}

// Keeps SIGPIPE from the process while this thread writes: the signal stays blocked in this
// thread only, and one that the write raised is taken off again before the mask returns. A
// SIGPIPE that was already pending before stays for whoever expects it.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_) == 0;
  }
  ~SigpipeBlock() {
    if (!blocked_) return;
    if (raised_ && !wasPending_) TakeRaisedSigpipe();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void NoteRaised() { raised_ = true; }

 private:
  sigset_t pipeOnly_;
  sigset_t previous_;
  bool wasPending_ = false;
  bool blocked_ = false;
  bool raised_ = false;
};

}  // namespace

bool PosixPipeEnd::AwaitReady(short events) {
  for (;;) {
    if (shut_.load(std::memory_order_acquire)) return false;
    pollfd fds[2] = {{fd_.get(), events, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) return !shut_.load(std::memory_order_acquire);
    if (fds[1].revents != 0) return false;
    if (ready > 0) return true;
  }
}

namespace {

// The write itself, SIGPIPE blocked by the caller; waits through `end` while the pipe is full.
template <typename AwaitReady>
Win32Error WriteAll(int fd, const char* bytes, uint32_t count, uint32_t* written, bool* raised,
                    AwaitReady&& awaitReady) {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t put = RetryOnInterrupt([&] { return ::write(fd, bytes + done, count - done); });
    if (put < 0) {
      if (errno == EAGAIN) {
        if (awaitReady()) continue;
        if (written != nullptr) *written = done;
        return win32::kOperationAborted;
      }
      const int error = errno;
      if (written != nullptr) *written = done;
      if (error == EPIPE) {
        *raised = true;
        return win32::kNoData;
      }
      return Win32FromErrno(error);
    }
    done += static_cast<uint32_t>(put);
  }
  if (written != nullptr) *written = done;
  return win32::kSuccess;
}

}  // namespace

void BlockSigpipeForThisThread() noexcept {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigpipeBlockedForLife = pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr) == 0;
}

void PosixPipeEnd::Shut() {
  shut_.store(true, std::memory_order_release);
  const uint64_t one = 1;
  // Never read back: the descriptor stays readable, and every later poll returns at once.
  (void)!::write(wake_.get(), &one, sizeof one);
}

Win32Error PosixPipeEnd::Read(void* buffer, uint32_t count, uint32_t* read) {
  if (auto result = EndsBeforeTransfer(buffer, count, read)) return *result;
  if (shut_.load(std::memory_order_acquire)) return win32::kOperationAborted;
  ssize_t got;
  for (;;) {
    got = RetryOnInterrupt([&] { return ::read(fd_.get(), buffer, count); });
    if (got >= 0) break;
    if (errno != EAGAIN) return Win32FromErrno(errno);
    if (!AwaitReady(POLLIN)) return win32::kOperationAborted;
  }
  if (got == 0) return win32::kBrokenPipe;
  if (read != nullptr) *read = static_cast<uint32_t>(got);
  return win32::kSuccess;
}

Win32Error PosixPipeEnd::Write(const void* buffer, uint32_t count, uint32_t* written) {
  if (auto result = EndsBeforeTransfer(buffer, count, written)) return *result;
  if (shut_.load(std::memory_order_acquire)) return win32::kOperationAborted;
  const char* bytes = static_cast<const char*>(buffer);
  bool raised = false;
  auto awaitRoom = [this] { return AwaitReady(POLLOUT); };
  if (sigpipeBlockedForLife) {
    // Blocked since the thread began: a SIGPIPE pending for it is one its own write raised.
    const Win32Error error = WriteAll(fd_.get(), bytes, count, written, &raised, awaitRoom);
    if (raised) TakeRaisedSigpipe();
    return error;
  }
  SigpipeBlock block;
  const Win32Error error = WriteAll(fd_.get(), bytes, count, written, &raised, awaitRoom);
  if (raised) block.NoteRaised();
  return error;
}

Win32Error PosixOs::CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                               std::unique_ptr<PipeEnd>* writeEnd) {
  if (readEnd == nullptr || writeEnd == nullptr) return win32::kInvalidParameter;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Win32FromErrno(errno);
  ScopedFd readFd(fds[0]);
  ScopedFd writeFd(fds[1]);
  if (sizeHint > 0 && sizeHint <= 0x7FFFFFFFu) {
    // Only a hint: a size the system refuses leaves its default.
    (void)fcntl(writeFd.get(), F_SETPIPE_SZ, static_cast<int>(sizeHint));
  }
  ScopedFd readWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!readWake.valid()) return Win32FromErrno(errno);
  ScopedFd writeWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!writeWake.valid()) return Win32FromErrno(errno);
  std::unique_ptr<PipeEnd> reader(new (std::nothrow)
                                      PosixPipeEnd(std::move(readFd), std::move(readWake)));
  if (!reader) return win32::kNotEnoughMemory;
  std::unique_ptr<PipeEnd> writer(new (std::nothrow)
                                      PosixPipeEnd(std::move(writeFd), std::move(writeWake)));
  if (!writer) return win32::kNotEnoughMemory;
  *readEnd = std::move(reader);
  *writeEnd = std::move(writer);
  return win32::kSuccess;
}

}  // namespace tarvex::posix
