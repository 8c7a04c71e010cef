#include "platform/posix/posix_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/os.h"

namespace tarvex::posix {
namespace {

struct Pipe {
  std::unique_ptr<PipeEnd> reader;
  std::unique_ptr<PipeEnd> writer;
};

Pipe MakePipe(uint32_t hint) {
  Pipe pipe;
  EXPECT_EQ(Os::Default().CreatePipe(hint, &pipe.reader, &pipe.writer), win32::kSuccess);
  return pipe;
}

int Fd(const std::unique_ptr<PipeEnd>& end) {
  auto* posix = dynamic_cast<PosixPipeEnd*>(end.get());
  return posix == nullptr ? -1 : posix->fd();
}

TEST(PosixPipeTest, SizeHintSetsThePipeBuffer) {
  Pipe pipe = MakePipe(131072);
  ASSERT_GE(Fd(pipe.writer), 0);
  EXPECT_GE(fcntl(Fd(pipe.writer), F_GETPIPE_SZ), 131072);
}

TEST(PosixPipeTest, BothEndsCloseOnExec) {
  Pipe pipe = MakePipe(0);
  EXPECT_NE(fcntl(Fd(pipe.reader), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(Fd(pipe.writer), F_GETFD) & FD_CLOEXEC, 0);
}

// The write to a pipe without reader must leave the process's SIGPIPE handling, the
// thread's mask and the pending set as they were.
TEST(PosixPipeTest, WriteWithoutReaderLeavesSignalStateAsItWas) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
  sigset_t maskBefore;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore), 0);

  Pipe pipe = MakePipe(0);
  pipe.reader.reset();
  uint32_t written = 0;
  EXPECT_EQ(pipe.writer->Write("x", 1, &written), win32::kNoData);

  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t maskAfter;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter), 0);
  EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// A SIGPIPE that someone else raised before the write is theirs: it stays pending.
TEST(PosixPipeTest, SigpipeRaisedBeforeTheWriteStaysPending) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous), 0);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);

  Pipe pipe = MakePipe(0);
  pipe.reader.reset();
  uint32_t written = 0;
  EXPECT_EQ(pipe.writer->Write("x", 1, &written), win32::kNoData);

  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 1);
  const timespec noWait{0, 0};
  EXPECT_EQ(sigtimedwait(&pipeOnly, nullptr, &noWait), SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
}

// What a thread of the backend's sees of a write to a pipe without reader.
struct WriteFromBackendThread {
  std::unique_ptr<PipeEnd> writer;
  Win32Error result = win32::kSuccess;
  int blockedBefore = -1;  // SIGPIPE in the thread's mask before the write
  int blockedAfter = -1;
  int pendingAfter = -1;

  static void Entry(void* raw) {
    auto* w = static_cast<WriteFromBackendThread*>(raw);
    sigset_t mask, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    w->blockedBefore = sigismember(&mask, SIGPIPE);
    uint32_t written = 0;
    w->result = w->writer->Write("x", 1, &written);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    w->blockedAfter = sigismember(&mask, SIGPIPE);
    sigpending(&pending);
    w->pendingAfter = sigismember(&pending, SIGPIPE);
  }
};

// The backend's threads block SIGPIPE for their life: the write fails as a broken pipe, no
// signal reaches the process (its default action would end this test), none stays pending.
TEST(PosixPipeTest, WriteFromABackendThreadRaisesNoSignalAndLeavesNonePending) {
  struct sigaction fatal {
  }, before{};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &fatal, &before), 0);
  sigset_t maskBefore;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore), 0);

  Pipe pipe = MakePipe(0);
  pipe.reader.reset();
  WriteFromBackendThread w;
  w.writer = std::move(pipe.writer);
  std::unique_ptr<Thread> thread;
  ASSERT_EQ(Os::Default().CreateSuspendedThread(&WriteFromBackendThread::Entry, &w, &thread),
            win32::kSuccess);
  ASSERT_EQ(thread->Resume(), win32::kSuccess);
  ASSERT_EQ(thread->Join(), win32::kSuccess);
  EXPECT_EQ(w.result, win32::kNoData);
  EXPECT_EQ(w.blockedBefore, 1);
  EXPECT_EQ(w.blockedAfter, 1);
  EXPECT_EQ(w.pendingAfter, 0);

  sigset_t mask, pending;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), sigismember(&maskBefore, SIGPIPE));  // its own
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  ASSERT_EQ(sigaction(SIGPIPE, &before, nullptr), 0);
}

}  // namespace
}  // namespace tarvex::posix
