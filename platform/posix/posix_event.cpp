#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/posix/posix_os.h"

namespace tarvex::posix {

namespace {

class AutoResetEvent : public Event {
 public:
  // Notifies under the lock: a waiter may destroy the event as soon as its Wait returns.
  Win32Error Set() override {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    changed_.notify_one();
    return win32::kSuccess;
  }

  Win32Error Wait() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
    return win32::kSuccess;
  }

  Win32Error WaitFor(uint32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return signalled_; })) {
      return win32::kWaitTimeout;
    }
    signalled_ = false;
    return win32::kSuccess;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace

Win32Error PosixOs::CreateAutoResetEvent(std::unique_ptr<Event>* event) {
  if (event == nullptr) return win32::kInvalidParameter;
  std::unique_ptr<Event> made(new (std::nothrow) AutoResetEvent);
  if (!made) return win32::kNotEnoughMemory;
  *event = std::move(made);
  return win32::kSuccess;
}

}  // namespace tarvex::posix
