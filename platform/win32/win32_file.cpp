#include <mutex>
#include <new>
#include <string>

#include "platform/transfer_checks.h"
#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

namespace {

class Win32File : public File {
 public:
  explicit Win32File(ScopedKernelHandle handle) : handle_(std::move(handle)) {}

  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (auto result = EndsBeforeTransfer(buffer, count, written)) return *result;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!::WriteFile(handle_.get(), bytes + done, count - done, &put, nullptr)) {
        const Win32Error error = LastFailure();
        if (written != nullptr) *written = done;
        return error;
      }
      if (put == 0) break;  // a file write that takes nothing will take nothing more
      done += put;
    }
    if (written != nullptr) *written = done;
    return done == count ? win32::kSuccess : win32::kWriteFault;
  }

 private:
  ScopedKernelHandle handle_;
};

// The log, as the C runtime's text mode wrote it: each "\n" goes out as CR LF, and the line
// in one WriteFile, which a handle with append access only places at the end of the file.
class Win32LogFile : public File {
 public:
  explicit Win32LogFile(ScopedKernelHandle handle) : file_(std::move(handle)) {}

  Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (auto result = EndsBeforeTransfer(buffer, count, written)) return *result;
    const char* bytes = static_cast<const char*>(buffer);
    std::string text;
    try {
      text.reserve(count + count / 16);
      for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') text.push_back('\r');
        text.push_back(bytes[i]);
      }
    } catch (const std::bad_alloc&) {
      return win32::kNotEnoughMemory;
    }
    // Windows puts an append-only write whole at the end, but Wine seeks to the end and then
    // writes, so two threads could land on the same end: one write at a time in here, held
    // for that write alone.
    static std::mutex oneWriteAtATime;
    uint32_t put = 0;
    Win32Error error;
    {
      std::lock_guard<std::mutex> lock(oneWriteAtATime);
      error = file_.Write(text.data(), static_cast<uint32_t>(text.size()), &put);
    }
    if (error == win32::kSuccess && written != nullptr) *written = count;
    return error;
  }

 private:
  Win32File file_;
};

}  // namespace

Win32Error Win32Os::OpenLog(const char* name, std::unique_ptr<File>* file) {
  if (name == nullptr || file == nullptr) return win32::kInvalidParameter;
  SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // Append access alone: every write goes to the end, whoever else appends. The reparse
  // point itself is opened, not what it points to, so that it can be refused below.
  ScopedKernelHandle handle(
      ::CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &notInherited,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return LastFailure();
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return win32::kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return LastFailure();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return win32::kAccessDenied;
  }
  std::unique_ptr<File> made(new (std::nothrow) Win32LogFile(std::move(handle)));
  if (!made) return win32::kNotEnoughMemory;
  *file = std::move(made);
  return win32::kSuccess;
}

Win32Error Win32Os::CreateFile(std::u16string_view path, uint32_t access, uint32_t shareMode,
                               uint32_t disposition, uint32_t flagsAndAttributes,
                               std::unique_ptr<File>* file) {
  if (file == nullptr) return win32::kInvalidParameter;
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
  std::wstring wide;
  try {
    wide.assign(path.begin(), path.end());  // ends at the first NUL, as Windows reads it
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
  ScopedKernelHandle handle(::CreateFileW(wide.c_str(), access, shareMode, nullptr, disposition,
                                          flagsAndAttributes, nullptr));
  if (!handle.valid()) return LastFailure();
  std::unique_ptr<File> made(new (std::nothrow) Win32File(std::move(handle)));
  if (!made) return win32::kNotEnoughMemory;
  *file = std::move(made);
  return win32::kSuccess;
}

Win32Error Win32Os::GetFileAttributes(const char* path, uint32_t* attributes) {
  if (path == nullptr || attributes == nullptr) return win32::kInvalidParameter;
  const DWORD found = ::GetFileAttributesA(path);
  if (found == INVALID_FILE_ATTRIBUTES) return LastFailure();
  *attributes = found;
  return win32::kSuccess;
}

}  // namespace tarvex::win32
