// Until the POSIX backend is in: a weak Os::Default for this test binary, which the
// backend's own definition replaces once it is linked in.
#include "platform/fake_os_for_test.h"

namespace tarvex {
__attribute__((weak)) Os& Os::Default() {
  static testing::FakeOs os;
  return os;
}
}  // namespace tarvex
