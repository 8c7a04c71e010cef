#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "platform/posix/errno_map.h"
#include "platform/posix/posix_os.h"
#include "platform/posix/posix_pipe.h"

namespace tarvex::posix {

namespace {

// What the thread and its handle share: the gate that holds the thread before its entry.
struct ThreadStart {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  enum class Gate { kClosed, kResumed, kReleased } gate = Gate::kClosed;
};

void* ThreadMain(void* raw) {
  // For the thread's whole life, so that its pipe writes need no mask each (posix_pipe.h).
  BlockSigpipeForThisThread();
  // The thread owns one reference to the shared start; the handle owns the other.
  std::unique_ptr<std::shared_ptr<ThreadStart>> holder(
      static_cast<std::shared_ptr<ThreadStart>*>(raw));
  std::shared_ptr<ThreadStart> start = *holder;
  holder.reset();
  bool run;
  {
    std::unique_lock<std::mutex> lock(start->mutex);
    start->changed.wait(lock, [&] { return start->gate != ThreadStart::Gate::kClosed; });
    run = start->gate == ThreadStart::Gate::kResumed;
  }
  if (run) {
    try {
      start->entry(start->argument);
    } catch (...) {
      // An entry must not throw; if one does, the thread still ends quietly.
    }
  }
  return nullptr;
}

class PosixThread : public Thread {
 public:
  explicit PosixThread(std::shared_ptr<ThreadStart> start) : start_(std::move(start)) {}

  // Makes the thread; it waits at its gate. Called once, before the handle is handed out.
  Win32Error Start() {
    auto forThread = std::make_unique<std::shared_ptr<ThreadStart>>(start_);
    int error = pthread_create(&handle_, nullptr, ThreadMain, forThread.get());
    if (error != 0) return error == EAGAIN ? win32::kNotEnoughMemory : Win32FromErrno(error);
    forThread.release();  // the thread took it
    started_ = true;
    return win32::kSuccess;
  }

  ~PosixThread() override {
    if (!started_) return;
    bool resumed;
    {
      std::lock_guard<std::mutex> lock(start_->mutex);
      resumed = start_->gate == ThreadStart::Gate::kResumed;
      if (!resumed) start_->gate = ThreadStart::Gate::kReleased;
    }
    start_->changed.notify_all();
    std::lock_guard<std::mutex> join(joinMutex_);
    if (joined_) return;
    if (resumed) {
      pthread_detach(handle_);  // the handle goes; the thread runs on
    } else {
      pthread_join(handle_, nullptr);  // it only leaves its gate
    }
  }

  Win32Error Resume() override {
    {
      std::lock_guard<std::mutex> lock(start_->mutex);
      if (start_->gate == ThreadStart::Gate::kClosed) start_->gate = ThreadStart::Gate::kResumed;
    }
    start_->changed.notify_all();
    return win32::kSuccess;
  }

  Win32Error Join() override {
    {
      std::lock_guard<std::mutex> lock(start_->mutex);
      // A thread that was never resumed would never end: say so rather than hang.
      if (start_->gate != ThreadStart::Gate::kResumed) return win32::kInvalidFunction;
    }
    std::lock_guard<std::mutex> join(joinMutex_);
    if (joined_) return win32::kSuccess;
    int error = pthread_join(handle_, nullptr);
    if (error != 0) return Win32FromErrno(error);
    joined_ = true;
    return win32::kSuccess;
  }

 private:
  std::shared_ptr<ThreadStart> start_;
  pthread_t handle_{};
  bool started_ = false;
  std::mutex joinMutex_;
  bool joined_ = false;
};

}  // namespace

Win32Error PosixOs::CreateSuspendedThread(ThreadEntry entry, void* argument,
                                          std::unique_ptr<Thread>* thread) {
  if (entry == nullptr || thread == nullptr) return win32::kInvalidParameter;
  try {
    auto start = std::make_shared<ThreadStart>();
    start->entry = entry;
    start->argument = argument;
    auto made = std::make_unique<PosixThread>(std::move(start));
    if (Win32Error error = made->Start(); error != win32::kSuccess) return error;
    *thread = std::move(made);
    return win32::kSuccess;
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
}

}  // namespace tarvex::posix
