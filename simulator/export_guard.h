// No C++ exception leaves an export: each export's body runs inside one of these.
#pragma once

#include <cstdint>
#include <new>

namespace tarvex::sim {

inline constexpr int32_t kOutOfMemoryResult = static_cast<int32_t>(0x8007000E);

// `internalError` answers any other exception (a library's own code).
template <class F>
int32_t GuardCall(int32_t internalError, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemoryResult;
  } catch (...) {
    return internalError;
  }
}

template <class F>
void GuardVoid(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace tarvex::sim
