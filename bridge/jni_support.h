// What every native method needs of JNI: the `_nativeObjectPtr` field, the characters of a
// string, a window on a byte array, and throwing. Everything Java hands over is checked here
// before use: a null string or array counts as one whose contents cannot be obtained.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/hresult.h"

namespace tarvex {

inline constexpr const char* kIOException = "java/io/IOException";
inline constexpr const char* kFileNotFoundException = "java/io/FileNotFoundException";
inline constexpr const char* kIndexOutOfBoundsException = "java/lang/IndexOutOfBoundsException";

// Throws a new `className` with `message`. An exception already pending is cleared first, so
// exactly one reaches Java. A class that cannot be found leaves its NoClassDefFoundError.
void ThrowJavaException(JNIEnv* env, const char* className, const char* message) noexcept;
// Throws `className` with the ErrorText of `hr`.
void ThrowHResult(JNIEnv* env, const char* className, HRESULT hr) noexcept;

// The ErrorText of a failed start, taken before the stream is detached (the detach logs the
// worker's result after it); empty when there is no memory for it.
[[nodiscard]] std::string StartFailureText(HRESULT hr) noexcept;

// The object's `_nativeObjectPtr` (int) field, looked up through its class on every call;
// none when the class has no such field (the NoSuchFieldError is cleared).
[[nodiscard]] std::optional<jfieldID> NativeObjectField(JNIEnv* env, jobject object) noexcept;

// The UTF-16 characters of a Java string while this lives.
class JavaStringChars {
 public:
  // A null string, or one whose characters cannot be had, is unavailable.
  JavaStringChars(JNIEnv* env, jstring string) noexcept;
  ~JavaStringChars();
  JavaStringChars(const JavaStringChars&) = delete;
  JavaStringChars& operator=(const JavaStringChars&) = delete;

  [[nodiscard]] bool Available() const { return chars_ != nullptr; }
  // Exactly the string's characters (NULs included). Throws std::bad_alloc.
  [[nodiscard]] std::u16string Copy() const;

 private:
  JNIEnv* env_;
  jstring string_;
  const jchar* chars_ = nullptr;
  jsize length_ = 0;
};

// Bytes off..off+len of a Java byte array, for one transfer. kFill: native code writes into
// them (a read); kDrain: native code reads them (a write). Only the bytes a transfer moves are
// copied, through native memory: kDrain takes all len bytes at Acquire, kFill puts back
// exactly those delivered; no byte outside them is touched. The native memory is the
// thread's own, reused by its next window (a window larger than kKeptBytes has its own).
class ByteArrayWindow {
 public:
  enum class Use { kFill, kDrain };
  enum class Check { kOk, kUnavailable, kOutOfRange };
  static constexpr size_t kKeptBytes = 1024 * 1024;

  ByteArrayWindow(JNIEnv* env, jbyteArray array, jint off, jint len, Use use) noexcept;
  ~ByteArrayWindow();
  ByteArrayWindow(const ByteArrayWindow&) = delete;
  ByteArrayWindow& operator=(const ByteArrayWindow&) = delete;

  // Null array: kUnavailable; a range outside the array: kOutOfRange. Touches no element.
  [[nodiscard]] Check Validate() const noexcept;
  // After a kOk Validate: false when the bytes cannot be had: no native memory, or (kDrain)
  // the array's bytes could not be copied (any pending exception is left for the next throw
  // to clear).
  [[nodiscard]] bool Acquire() noexcept;
  // len bytes, after a successful Acquire.
  [[nodiscard]] uint8_t* Data() const noexcept { return data_; }
  // kFill: the first `moved` bytes (at most len) hold what the transfer delivered; they go
  // into the array. False when they could not (an exception is then pending).
  [[nodiscard]] bool Delivered(uint32_t moved) noexcept;

  // The text of an IndexOutOfBoundsException for this window's range.
  [[nodiscard]] std::string RangeMessage() const;

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jint off_;
  jint len_;
  Use use_;
  uint8_t* data_ = nullptr;
  bool usesThreadBuffer_ = false;
  std::unique_ptr<uint8_t[]> own_;  // when the thread's buffer is busy or too small to keep
};

// The top of every native method: no C++ exception leaves it. Out of memory becomes
// 0x8007000E, anything else E_FAIL, thrown as `className` with its error text.
template <typename Result, typename Body>
Result GuardNative(JNIEnv* env, const char* className, Result onFailure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ThrowHResult(env, className, kEOutOfMemory);
  } catch (...) {
    ThrowHResult(env, className, kEFail);
  }
  return onFailure;
}

template <typename Body>
void GuardNative(JNIEnv* env, const char* className, Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    ThrowHResult(env, className, kEOutOfMemory);
  } catch (...) {
    ThrowHResult(env, className, kEFail);
  }
}

}  // namespace tarvex
