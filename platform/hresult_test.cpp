#include "platform/hresult.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(HResultFromWin32Test, FollowsTheSdkRule) {
  struct Case {
    int32_t error;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {1157, 0x80070485u},
      {5, 0x80070005u},
      {0x12345, 0x80072345u},  // only the low 16 bits survive
      {0x7FFFFFFF, 0x8007FFFFu},
      {-1, 0xFFFFFFFFu},       // negative values pass unchanged
      {static_cast<int32_t>(0x80004005u), 0x80004005u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(c.error)), c.expected);
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(static_cast<uint32_t>(c.error))), c.expected);
  }
  static_assert(HResultFromWin32(1157) == kDllNotFound);
}

}  // namespace
}  // namespace tarvex
