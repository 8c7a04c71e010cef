/*
 * Checks the conversion from Win32 errors to HRESULTs, first with raw numbers at run time and then
 * with the named constants at compile time, so that a constant that drifts from its error stops
 * the build. The last assertions keep the two types from turning into each other implicitly.
 */
#include "platform/hresult.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tarvex {
namespace {

TEST(HResultFromWin32Test, FollowsTheSdkRule) {
  struct Case {
    uint32_t error;
    uint32_t expected;
  };
  // 0x12345 is positive as int32_t, so it is masked to 0x2345 and joined to 0x80070000, giving
  // 0x80072345. 0x80004005 is negative as int32_t and comes back as it was.
  const Case cases[] = {
      {0, 0},
      {1157, 0x80070485u},
      {5, 0x80070005u},
      {0x12345, 0x80072345u},  // only the low 16 bits survive
      {0x7FFFFFFF, 0x8007FFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu},  // negative values pass unchanged
      {0x80004005u, 0x80004005u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // HRESULT is signed, so the result is cast back for comparison with the table's unsigned hex
    // values.
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(Win32Error(c.error))), c.expected);
  }
}

// The HRESULTs that carry a Win32 error are that error's, and neither type passes for the other.
TEST(HResultFromWin32Test, NamedCodesAreTheirWin32Errors) {
  static_assert(HResultFromWin32(win32::kFileNotFound) == kHrFileNotFound);
  static_assert(HResultFromWin32(win32::kNotEnoughMemory) == kHrNotEnoughMemory);
  static_assert(HResultFromWin32(win32::kInvalidData) == kHrInvalidData);
  static_assert(HResultFromWin32(win32::kOutOfMemory) == kEOutOfMemory);
  static_assert(HResultFromWin32(win32::kWriteFault) == kHrWriteFault);
  static_assert(HResultFromWin32(win32::kReadFault) == kHrReadFault);
  static_assert(HResultFromWin32(win32::kGenFailure) == kHrGenFailure);
  static_assert(HResultFromWin32(win32::kSharingViolation) == kHrSharingViolation);
  static_assert(HResultFromWin32(win32::kHandleDiskFull) == kHrHandleDiskFull);
  static_assert(HResultFromWin32(win32::kInvalidName) == kHrInvalidName);
  static_assert(HResultFromWin32(win32::kFilenameExcedRange) == kHrFilenameExcedRange);
  static_assert(HResultFromWin32(win32::kDllNotFound) == kHrDllNotFound);
  static_assert(HResultFromWin32(win32::kFileCorrupt) == kHrFileCorrupt);
  static_assert(HResultFromWin32(win32::kFileInvalid) == kExtraData);
  static_assert(HResultFromWin32(win32::kSuccess) == kSOk);

  static_assert(!std::is_convertible_v<Win32Error, HRESULT>);
  static_assert(!std::is_convertible_v<HRESULT, Win32Error>);
  // A bare number has to be wrapped explicitly, as the table test above does with
  // Win32Error(c.error).
  static_assert(!std::is_convertible_v<uint32_t, Win32Error>);
  SUCCEED();
}

}  // namespace
}  // namespace tarvex
