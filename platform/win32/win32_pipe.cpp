#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex {

namespace {

using win32os::LastFailure;
using win32os::ScopedKernelHandle;

class Win32PipeEnd : public PipeEnd {
 public:
  explicit Win32PipeEnd(ScopedKernelHandle handle) : handle_(std::move(handle)) {}

  Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override {
    if (read != nullptr) *read = 0;
    // A zero-byte read of a pipe waits for data on Windows; the interface promises it doesn't.
    if (count == 0) return win32::kSuccess;
    if (buffer == nullptr) return win32::kInvalidParameter;
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), buffer, count, &got, nullptr)) return LastFailure();
    if (read != nullptr) *read = got;
    return win32::kSuccess;
  }

  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (written != nullptr) *written = 0;
    if (count == 0) return win32::kSuccess;
    if (buffer == nullptr) return win32::kInvalidParameter;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!::WriteFile(handle_.get(), bytes + done, count - done, &put, nullptr)) {
        Win32Error error = LastFailure();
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

 private:
  ScopedKernelHandle handle_;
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

}  // namespace tarvex
