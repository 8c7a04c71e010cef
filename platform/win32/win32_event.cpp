/*
 * Wraps a kernel event behind Event: a successful wait consumes the signal, and failures come back
 * as Win32Error values.
 */
#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

class Win32Event : public Event {
 public:
  explicit Win32Event(ScopedKernelHandle handle) : handle_(std::move(handle)) {}

  Win32Error Set() override { return ::SetEvent(handle_.get()) ? win32::kSuccess : LastFailure(); }

  Win32Error Wait() override {
    return ::WaitForSingleObject(handle_.get(), INFINITE) == WAIT_FAILED ? LastFailure()
                                                                         : win32::kSuccess;
  }

  Win32Error WaitFor(uint32_t milliseconds) override {
    // A timeout sets no last error, so it has its own code; 0 milliseconds polls without blocking.
    switch (::WaitForSingleObject(handle_.get(), milliseconds)) {
      case WAIT_FAILED: return LastFailure();
      case WAIT_TIMEOUT: return win32::kWaitTimeout;
      default: return win32::kSuccess;
    }
  }

 private:
  ScopedKernelHandle handle_;
};

}  // namespace

Win32Error Win32Os::CreateAutoResetEvent(std::unique_ptr<Event>* event) {
  if (event == nullptr) return win32::kInvalidParameter;
  // Auto-reset and initially unsignaled: two Sets with no wait between them release just one wait.
  ScopedKernelHandle handle(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!handle.valid()) return LastFailure();
  // If this allocation fails, the handle is closed on return and *event stays untouched.
  std::unique_ptr<Event> made(new (std::nothrow) Win32Event(std::move(handle)));
  if (!made) return win32::kNotEnoughMemory;
  *event = std::move(made);
  return win32::kSuccess;
}

}  // namespace tarvex::win32
