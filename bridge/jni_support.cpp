#include "bridge/jni_support.h"

#include <cstdio>
#include <string>

#include "platform/error_text.h"
#include "platform/os.h"

// How bytes travel between a Java array and a transfer. By default the array's elements are
// taken whole and given back with copy-back; with TARVEX_JNI_BYTE_REGIONS only the bytes
// moved are copied, through a native buffer of the window's size.
#ifndef TARVEX_JNI_BYTE_REGIONS
#define TARVEX_JNI_BYTE_REGIONS 0
#endif

namespace tarvex {

void ThrowJavaException(JNIEnv* env, const char* className, const char* message) noexcept {
  if (env->ExceptionCheck()) env->ExceptionClear();
  jclass type = env->FindClass(className);
  if (type == nullptr) return;
  (void)env->ThrowNew(type, message);
  env->DeleteLocalRef(type);
}

void ThrowHResult(JNIEnv* env, const char* className, HRESULT hr) noexcept {
  try {
    const std::string text = ErrorText(Os::Default(), hr);
    ThrowJavaException(env, className, text.c_str());
    return;
  } catch (...) {
  }
  // No memory for the text: the code alone still says what failed.
  char text[64];
  std::snprintf(text, sizeof text, "Error: (%08x) Unknown Error", static_cast<unsigned>(hr));
  ThrowJavaException(env, className, text);
}

std::string StartFailureText(HRESULT hr) noexcept {
  try {
    return ErrorText(Os::Default(), hr);
  } catch (...) {
    return std::string();
  }
}

std::optional<jfieldID> NativeObjectField(JNIEnv* env, jobject object) noexcept {
  if (object == nullptr) return std::nullopt;
  jclass type = env->GetObjectClass(object);
  if (type == nullptr) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    return std::nullopt;
  }
  jfieldID field = env->GetFieldID(type, "_nativeObjectPtr", "I");
  if (field == nullptr && env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(type);
  if (field == nullptr) return std::nullopt;
  return field;
}

JavaStringChars::JavaStringChars(JNIEnv* env, jstring string) noexcept
    : env_(env), string_(string) {
  // A failed earlier request leaves an exception pending, and JNI takes no further call
  // until it is handled: this one then counts as unavailable too.
  if (string == nullptr || env->ExceptionCheck()) return;
  chars_ = env->GetStringChars(string, nullptr);
  if (chars_ != nullptr) length_ = env->GetStringLength(string);
}

JavaStringChars::~JavaStringChars() {
  if (chars_ != nullptr) env_->ReleaseStringChars(string_, chars_);
}

std::u16string JavaStringChars::Copy() const {
  return std::u16string(chars_, chars_ + length_);
}

ByteArrayWindow::ByteArrayWindow(JNIEnv* env, jbyteArray array, jint off, jint len,
                                 Use use) noexcept
    : env_(env), array_(array), off_(off), len_(len), use_(use) {}

ByteArrayWindow::~ByteArrayWindow() {
  if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, 0);
}

ByteArrayWindow::Check ByteArrayWindow::Validate() const noexcept {
  if (array_ == nullptr) return Check::kUnavailable;
  const jsize length = env_->GetArrayLength(array_);
  if (off_ < 0 || len_ < 0 || off_ > length - len_) return Check::kOutOfRange;
  return Check::kOk;
}

bool ByteArrayWindow::Acquire() noexcept {
  if (TARVEX_JNI_BYTE_REGIONS) {
    // One byte at least, so that an empty window still has an address.
    buffer_.reset(new (std::nothrow) uint8_t[len_ > 0 ? static_cast<size_t>(len_) : 1]);
    if (!buffer_) return false;
    if (use_ == Use::kDrain) {
      env_->GetByteArrayRegion(array_, off_, len_, reinterpret_cast<jbyte*>(buffer_.get()));
      if (env_->ExceptionCheck()) return false;
    }
    data_ = buffer_.get();
    return true;
  }
  elements_ = env_->GetByteArrayElements(array_, nullptr);
  if (elements_ == nullptr) return false;
  data_ = reinterpret_cast<uint8_t*>(elements_) + off_;
  return true;
}

void ByteArrayWindow::Delivered(uint32_t moved) noexcept {
  if (!TARVEX_JNI_BYTE_REGIONS || use_ != Use::kFill || !buffer_ || moved == 0) return;
  const jint count = moved < static_cast<uint32_t>(len_) ? static_cast<jint>(moved) : len_;
  env_->SetByteArrayRegion(array_, off_, count, reinterpret_cast<const jbyte*>(buffer_.get()));
}

std::string ByteArrayWindow::RangeMessage() const {
  const jsize length = array_ != nullptr ? env_->GetArrayLength(array_) : 0;
  return "Range [" + std::to_string(off_) + ", " + std::to_string(off_) + " + " +
         std::to_string(len_) + ") out of bounds for length " + std::to_string(length);
}

}  // namespace tarvex
