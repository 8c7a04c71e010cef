// Win32Error: the failure word of the OS interface, a Win32 error number on both backends.
//
// It is a type of its own so that it cannot be returned where an HRESULT is meant, nor the
// other way round; HResultFromWin32 is the one way from it to an HRESULT.
#pragma once

#include <cstdint>
#include <ostream>

namespace tarvex {

class [[nodiscard]] Win32Error {
 public:
  constexpr Win32Error() = default;
  constexpr explicit Win32Error(uint32_t code) : code_(code) {}

  constexpr uint32_t code() const { return code_; }

  friend constexpr bool operator==(Win32Error, Win32Error) = default;

  // The number as Windows prints it, so that a failing test names the code.
  friend std::ostream& operator<<(std::ostream& out, Win32Error error) {
    return out << error.code_;
  }

 private:
  uint32_t code_ = 0;
};

// Every Win32 error that the program or a backend gives, as Windows numbers it. One table, so
// that the OS contract test can check that each one has its text on both backends.
#define TARVEX_WIN32_ERRORS(X) \
  X(kSuccess, 0)               \
  X(kInvalidFunction, 1)       \
  X(kFileNotFound, 2)          \
  X(kPathNotFound, 3)          \
  X(kTooManyOpenFiles, 4)      \
  X(kAccessDenied, 5)          \
  X(kInvalidHandle, 6)         \
  X(kNotEnoughMemory, 8)       \
  X(kBadFormat, 11)            \
  X(kInvalidData, 13)          \
  X(kOutOfMemory, 14)          \
  X(kNotSameDevice, 17)        \
  X(kWriteFault, 29)           \
  X(kReadFault, 30)            \
  X(kGenFailure, 31)           \
  X(kSharingViolation, 32)     \
  X(kLockViolation, 33)        \
  X(kHandleDiskFull, 39)       \
  X(kNotSupported, 50)         \
  X(kBadNetPath, 53)           \
  X(kDevNotExist, 55)          \
  X(kBadNetName, 67)           \
  X(kFileExists, 80)           \
  X(kInvalidParameter, 87)     \
  X(kBrokenPipe, 109)          \
  X(kDiskFull, 112)            \
  X(kInsufficientBuffer, 122)  \
  X(kInvalidName, 123)         \
  X(kModNotFound, 126)         \
  X(kProcNotFound, 127)        \
  X(kDirNotEmpty, 145)         \
  X(kBusy, 170)                \
  X(kAlreadyExists, 183)       \
  X(kBadExeFormat, 193)        \
  X(kFilenameExcedRange, 206)  \
  X(kFileTooLarge, 223)        \
  X(kNoData, 232)              \
  X(kMoreData, 234)            \
  X(kWaitTimeout, 258)         \
  X(kNoMoreItems, 259)         \
  X(kDirectory, 267)           \
  X(kOperationAborted, 995)    \
  X(kInvalidFlags, 1004)       \
  X(kFileInvalid, 1006)        \
  X(kNoToken, 1008)            \
  X(kIoDevice, 1117)           \
  X(kDllNotFound, 1157)        \
  X(kNotAllAssigned, 1300)     \
  X(kNoSuchPrivilege, 1313)    \
  X(kFileCorrupt, 1392)        \
  X(kCantResolveFilename, 1921)

namespace win32 {

#define TARVEX_WIN32_ERROR_CONSTANT(name, code) inline constexpr Win32Error name{code};
TARVEX_WIN32_ERRORS(TARVEX_WIN32_ERROR_CONSTANT)
#undef TARVEX_WIN32_ERROR_CONSTANT

#define TARVEX_WIN32_ERROR_ENTRY(name, code) name,
inline constexpr Win32Error kAllErrors[] = {TARVEX_WIN32_ERRORS(TARVEX_WIN32_ERROR_ENTRY)};
#undef TARVEX_WIN32_ERROR_ENTRY

}  // namespace win32

}  // namespace tarvex
