// The one owner of every handle: a value and the traits that know how to release it.
//
// Traits give Value, a static Invalid() and IsValid(value), and Close(value). Close may be a
// member when releasing needs state (a vendor list goes back to the library it came from,
// with the count that library handed out); such traits are kept inside the owner.
#pragma once

#include <utility>

namespace tarvex {

template <typename Traits>
class ScopedGeneric {
 public:
  using Value = typename Traits::Value;

  ScopedGeneric() = default;
  explicit ScopedGeneric(Value value, Traits traits = Traits())
      : value_(value), traits_(std::move(traits)) {}
  explicit ScopedGeneric(Traits traits) : traits_(std::move(traits)) {}
  ~ScopedGeneric() { Reset(); }
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;
  ScopedGeneric(ScopedGeneric&& other) noexcept
      : value_(other.Release()), traits_(std::move(other.traits_)) {}
  ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
    if (this != &other) {
      Reset();
      traits_ = std::move(other.traits_);
      value_ = other.Release();
    }
    return *this;
  }

  bool valid() const { return Traits::IsValid(value_); }
  Value get() const { return value_; }
  Traits& traits() { return traits_; }
  // For calls that hand a new value out through a pointer.
  Value* Receive() {
    Reset();
    return &value_;
  }
  Value Release() {
    Value kept = value_;
    value_ = Traits::Invalid();
    return kept;
  }
  void Reset(Value value = Traits::Invalid()) {
    if (Traits::IsValid(value_)) traits_.Close(value_);
    value_ = value;
  }

 private:
  Value value_ = Traits::Invalid();
  [[no_unique_address]] Traits traits_;
};

// For traits whose values are pointers or pointer-like handles that null leaves empty.
template <typename Pointer>
struct NullIsInvalid {
  using Value = Pointer;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value value) { return value != nullptr; }
};

}  // namespace tarvex
