#include <atomic>
#include <mutex>
#include <new>

#include "platform/transfer_checks.h"
#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

using CancelSynchronousIoFunction = BOOL(WINAPI*)(HANDLE);

// Vista's way of ending another thread's blocked transfer; none on older systems.
CancelSynchronousIoFunction CancelSynchronousIoIfPresent() {
  static const CancelSynchronousIoFunction cancel = [] {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel != nullptr ? ::GetProcAddress(kernel, "CancelSynchronousIo") : nullptr;
    return reinterpret_cast<CancelSynchronousIoFunction>(reinterpret_cast<void*>(found));
  }();
  return cancel;
}

class Win32PipeEnd : public PipeEnd {
 public:
  explicit Win32PipeEnd(ScopedKernelHandle handle) : handle_(std::move(handle)) {}

  Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override {
    if (auto result = EndsBeforeTransfer(buffer, count, read)) return *result;
    DWORD got = 0;
    Transfer transfer(*this);
    if (!transfer) return win32::kOperationAborted;
    if (!::ReadFile(handle_.get(), buffer, count, &got, nullptr)) return transfer.Failure();
    if (read != nullptr) *read = got;
    return win32::kSuccess;
  }

  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (auto result = EndsBeforeTransfer(buffer, count, written)) return *result;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    Transfer transfer(*this);
    if (!transfer) return win32::kOperationAborted;
    while (done < count) {
      DWORD put = 0;
      if (!::WriteFile(handle_.get(), bytes + done, count - done, &put, nullptr)) {
        Win32Error error = transfer.Failure();
        // A write that was already waiting when the reader closed gets ERROR_BROKEN_PIPE, one
        // that comes after gets ERROR_NO_DATA: which one is a race, so callers see one error.
        if (error == win32::kBrokenPipe) error = win32::kNoData;
        if (written != nullptr) *written = done;
        return error;
      }
      done += put;
    }
    if (written != nullptr) *written = done;
    return win32::kSuccess;
  }

  void Shut() override {
    shut_.store(true);
    const CancelSynchronousIoFunction cancel = CancelSynchronousIoIfPresent();
    if (cancel == nullptr) return;
    // The transferring thread may not have entered its call yet, so the cancel is repeated
    // until it has left; a bounded number of times, in case the system never ends it.
    for (int attempt = 0; attempt < 200; ++attempt) {
      {
        std::lock_guard<std::mutex> lock(busyMutex_);
        if (busyThread_ == 0) return;
        // Under the lock the thread is still inside its transfer, so its id is not reused.
        HANDLE thread = ::OpenThread(THREAD_TERMINATE, FALSE, busyThread_);
        if (thread == nullptr) return;
        (void)cancel(thread);
        ::CloseHandle(thread);
      }
      ::Sleep(5);
    }
  }

 private:
  // Marks the calling thread as the one in a transfer on this end, for Shut.
  class Transfer {
   public:
    explicit Transfer(Win32PipeEnd& end) : end_(end) {
      std::lock_guard<std::mutex> lock(end_.busyMutex_);
      open_ = !end_.shut_.load();
      if (open_) end_.busyThread_ = ::GetCurrentThreadId();
    }
    ~Transfer() {
      if (!open_) return;
      std::lock_guard<std::mutex> lock(end_.busyMutex_);
      end_.busyThread_ = 0;
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    explicit operator bool() const { return open_; }
    // A transfer that a Shut ended says so, whatever the system made of the cancel.
    Win32Error Failure() const {
      const Win32Error error = LastFailure();
      return end_.shut_.load() ? win32::kOperationAborted : error;
    }

   private:
    Win32PipeEnd& end_;
    bool open_ = false;
  };

  ScopedKernelHandle handle_;
  std::atomic<bool> shut_{false};
  std::mutex busyMutex_;
  DWORD busyThread_ = 0;
};

}  // namespace

Win32Error Win32Os::CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                               std::unique_ptr<PipeEnd>* writeEnd) {
  if (readEnd == nullptr || writeEnd == nullptr) return win32::kInvalidParameter;
  ScopedKernelHandle reader;
  ScopedKernelHandle writer;
  if (!::CreatePipe(reader.Receive(), writer.Receive(), nullptr, sizeHint)) return LastFailure();
  std::unique_ptr<PipeEnd> readerEnd(new (std::nothrow) Win32PipeEnd(std::move(reader)));
  if (!readerEnd) return win32::kNotEnoughMemory;
  std::unique_ptr<PipeEnd> writerEnd(new (std::nothrow) Win32PipeEnd(std::move(writer)));
  if (!writerEnd) return win32::kNotEnoughMemory;
  *readEnd = std::move(readerEnd);
  *writeEnd = std::move(writerEnd);
  return win32::kSuccess;
}

}  // namespace tarvex::win32
