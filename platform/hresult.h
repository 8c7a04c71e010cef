// HRESULT: the status word every fallible operation returns.
#pragma once

#include <cstdint>

namespace tarvex {

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kENotImpl = MakeHResult(0x80004001);
inline constexpr HRESULT kEFail = MakeHResult(0x80004005);
inline constexpr HRESULT kFileNotFound = MakeHResult(0x80070002);
inline constexpr HRESULT kNotEnoughMemory = MakeHResult(0x80070008);   // ERROR_NOT_ENOUGH_MEMORY
inline constexpr HRESULT kInvalidData = MakeHResult(0x8007000D);       // ERROR_INVALID_DATA
inline constexpr HRESULT kOutOfMemory = MakeHResult(0x8007000E);       // ERROR_OUTOFMEMORY
inline constexpr HRESULT kWriteFault = MakeHResult(0x8007001D);        // short write
inline constexpr HRESULT kReadFault = MakeHResult(0x8007001E);         // short read or no data
inline constexpr HRESULT kGenFailure = MakeHResult(0x8007001F);        // no native object / array unavailable
inline constexpr HRESULT kSharingViolation = MakeHResult(0x80070020);
inline constexpr HRESULT kHandleDiskFull = MakeHResult(0x80070027);    // version word not fully written
inline constexpr HRESULT kInvalidName = MakeHResult(0x8007007B);       // ERROR_INVALID_NAME
inline constexpr HRESULT kFilenameExcedRange = MakeHResult(0x800700CE);
inline constexpr HRESULT kDllNotFound = MakeHResult(0x80070485);       // client library not usable
inline constexpr HRESULT kFileCorrupt = MakeHResult(0x80070570);       // ERROR_FILE_CORRUPT
inline constexpr HRESULT kExtraData = MakeHResult(0x800703EE);         // ERROR_FILE_INVALID
inline constexpr HRESULT kNotServedByExchange55 = MakeHResult(0xC7FE1F42);
inline constexpr HRESULT kCallerWritesFile = MakeHResult(0xC7FF0FA5);  // HrESERestoreOpenFile: write it yourself

inline constexpr bool Failed(HRESULT hr) { return hr < 0; }
inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// A Win32 error e > 0 becomes 0x80070000 | (e & 0xFFFF); 0 and negative values pass unchanged.
constexpr HRESULT HResultFromWin32(int32_t e) {
  return e > 0 ? MakeHResult(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFFu)) : e;
}
constexpr HRESULT HResultFromWin32(uint32_t e) { return HResultFromWin32(static_cast<int32_t>(e)); }

}  // namespace tarvex
