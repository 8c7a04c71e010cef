// Owners of POSIX descriptors and library handles, and the retry of interrupted calls.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/scoped_generic.h"

namespace tarvex::posix {

struct FdTraits {
  using Value = int;
  static Value Invalid() { return -1; }
  static bool IsValid(Value fd) { return fd >= 0; }
  // Never retried on EINTR: Linux has released the descriptor either way.
  static void Close(Value fd) { ::close(fd); }
};
using ScopedFd = ScopedGeneric<FdTraits>;

struct DlHandleTraits : NullIsInvalid<void*> {
  static void Close(Value handle) { ::dlclose(handle); }
};
using ScopedDlHandle = ScopedGeneric<DlHandleTraits>;

// Repeats a call that a signal interrupted (-1 with errno EINTR); returns its last result.
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace tarvex::posix
