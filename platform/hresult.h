// HRESULT: the status word every fallible operation returns.
#pragma once

#include <cstdint>

#include "platform/win32_error.h"

namespace tarvex {

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kENotImpl = MakeHResult(0x80004001);
inline constexpr HRESULT kEFail = MakeHResult(0x80004005);
// An HRESULT made of a Win32 error is kHr<error>, so that no name here is also a Win32 error's.
inline constexpr HRESULT kHrFileNotFound = MakeHResult(0x80070002);
inline constexpr HRESULT kHrNotEnoughMemory = MakeHResult(0x80070008);  // ERROR_NOT_ENOUGH_MEMORY
inline constexpr HRESULT kHrInvalidData = MakeHResult(0x8007000D);      // ERROR_INVALID_DATA
inline constexpr HRESULT kEOutOfMemory = MakeHResult(0x8007000E);       // ERROR_OUTOFMEMORY
inline constexpr HRESULT kHrWriteFault = MakeHResult(0x8007001D);       // short write
inline constexpr HRESULT kHrReadFault = MakeHResult(0x8007001E);        // short read or no data
// A failure that has no Win32 error of its own.
inline constexpr HRESULT kHrGenFailure = MakeHResult(0x8007001F);
inline constexpr HRESULT kHrSharingViolation = MakeHResult(0x80070020);
inline constexpr HRESULT kHrHandleDiskFull = MakeHResult(0x80070027);  // ERROR_HANDLE_DISK_FULL
inline constexpr HRESULT kHrInvalidName = MakeHResult(0x8007007B);     // ERROR_INVALID_NAME
inline constexpr HRESULT kHrFilenameExcedRange = MakeHResult(0x800700CE);
inline constexpr HRESULT kHrDllNotFound = MakeHResult(0x80070485);  // client library not usable
inline constexpr HRESULT kHrFileCorrupt = MakeHResult(0x80070570);  // ERROR_FILE_CORRUPT
inline constexpr HRESULT kExtraData = MakeHResult(0x800703EE);      // ERROR_FILE_INVALID
inline constexpr HRESULT kNotServedByExchange55 = MakeHResult(0xC7FE1F42);
// HrESERestoreOpenFile: the caller writes the file itself.
inline constexpr HRESULT kCallerWritesFile = MakeHResult(0xC7FF0FA5);

inline constexpr bool Failed(HRESULT hr) { return hr < 0; }
inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// A Win32 error e > 0 becomes 0x80070000 | (e & 0xFFFF); 0 and, read as signed, negative
// values pass unchanged.
constexpr HRESULT HResultFromWin32(Win32Error error) {
  const auto e = static_cast<int32_t>(error.code());
  return e > 0 ? MakeHResult(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFFu)) : e;
}

}  // namespace tarvex
