#include <atomic>
#include <memory>
#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

// What the thread is to do once it leaves its suspension; the thread owns it.
struct ThreadStart {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  // False when the handle goes before the thread was resumed: it then ends at once.
  std::atomic<bool> run{false};
};

DWORD WINAPI ThreadMain(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  if (start->run.load()) {
    try {
      start->entry(start->argument);
    } catch (...) {
      // An entry must not throw; if one does, the thread still ends quietly.
    }
  }
  return 0;
}

class Win32Thread : public Thread {
 public:
  // Makes the thread, suspended. Called once, before the object is handed out.
  Win32Error Start(ThreadEntry entry, void* argument) {
    std::unique_ptr<ThreadStart> start(new (std::nothrow) ThreadStart);
    if (!start) return win32::kNotEnoughMemory;
    start->entry = entry;
    start->argument = argument;
    DWORD id = 0;
    handle_ = ScopedKernelHandle(
        ::CreateThread(nullptr, 0, ThreadMain, start.get(), CREATE_SUSPENDED, &id));
    if (!handle_.valid()) return LastFailure();
    start_ = start.release();  // the thread's now
    return win32::kSuccess;
  }

  // A thread that was never resumed is let go without running its entry: it leaves its
  // suspension only to end (and to free what it was given).
  ~Win32Thread() override {
    if (!handle_.valid() || resumed_) return;
    start_->run.store(false);
    if (::ResumeThread(handle_.get()) != static_cast<DWORD>(-1)) {
      ::WaitForSingleObject(handle_.get(), INFINITE);
    }
  }

  Win32Error Resume() override {
    if (resumed_) return win32::kSuccess;
    start_->run.store(true);
    if (::ResumeThread(handle_.get()) == static_cast<DWORD>(-1)) {
      const Win32Error error = LastFailure();
      start_->run.store(false);
      return error;
    }
    resumed_ = true;
    return win32::kSuccess;
  }

  Win32Error Join() override {
    // A thread that was never resumed would never end: say so rather than hang.
    if (!resumed_) return win32::kInvalidFunction;
    if (::WaitForSingleObject(handle_.get(), INFINITE) == WAIT_FAILED) return LastFailure();
    return win32::kSuccess;
  }

 private:
  ScopedKernelHandle handle_;
  ThreadStart* start_ = nullptr;  // the thread's own; touched only while it is suspended
  std::atomic<bool> resumed_{false};
};

}  // namespace

Win32Error Win32Os::CreateSuspendedThread(ThreadEntry entry, void* argument,
                                          std::unique_ptr<Thread>* thread) {
  if (entry == nullptr || thread == nullptr) return win32::kInvalidParameter;
  std::unique_ptr<Win32Thread> made(new (std::nothrow) Win32Thread);
  if (!made) return win32::kNotEnoughMemory;
  if (Win32Error error = made->Start(entry, argument); error != win32::kSuccess) return error;
  *thread = std::move(made);
  return win32::kSuccess;
}

}  // namespace tarvex::win32
