#include "bridge/jni_support.h"

#include <cstdio>
#include <string>

#include "platform/error_text.h"
#include "platform/os.h"

namespace tarvex {

namespace {

// The native side of a thread's array windows: one buffer, grown as a window needs and kept
// for the next, so that a stream's transfers allocate nothing after the first. A Java thread
// makes one transfer at a time; `busy` covers a second window alive on the same thread.
struct ThreadBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  bool busy = false;
};
thread_local ThreadBuffer threadBuffer;

constexpr size_t kGrowStep = 64 * 1024;

}  // namespace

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

std::u16string JavaStringChars::Copy() const { return std::u16string(chars_, chars_ + length_); }

ByteArrayWindow::ByteArrayWindow(JNIEnv* env, jbyteArray array, jint off, jint len,
                                 Use use) noexcept
    : env_(env), array_(array), off_(off), len_(len), use_(use) {}

ByteArrayWindow::~ByteArrayWindow() {
  if (usesThreadBuffer_) threadBuffer.busy = false;
}

ByteArrayWindow::Check ByteArrayWindow::Validate() const noexcept {
  if (array_ == nullptr) return Check::kUnavailable;
  const jsize length = env_->GetArrayLength(array_);
  if (off_ < 0 || len_ < 0 || off_ > length - len_) return Check::kOutOfRange;
  return Check::kOk;
}

bool ByteArrayWindow::Acquire() noexcept {
  if (len_ < 0) return false;
  // One byte at least, so that an empty window still has an address.
  const size_t need = len_ > 0 ? static_cast<size_t>(len_) : 1;
  if (!threadBuffer.busy && need <= kKeptBytes) {
    if (threadBuffer.size < need) {
      const size_t size = (need + kGrowStep - 1) / kGrowStep * kGrowStep;
      threadBuffer.bytes.reset(new (std::nothrow) uint8_t[size]);
      threadBuffer.size = threadBuffer.bytes ? size : 0;
    }
    if (threadBuffer.bytes) {
      threadBuffer.busy = true;
      usesThreadBuffer_ = true;
      data_ = threadBuffer.bytes.get();
    }
  }
  if (data_ == nullptr) {
    own_.reset(new (std::nothrow) uint8_t[need]);
    if (!own_) return false;
    data_ = own_.get();
  }
  if (use_ == Use::kDrain && len_ > 0) {
    env_->GetByteArrayRegion(array_, off_, len_, reinterpret_cast<jbyte*>(data_));
    if (env_->ExceptionCheck()) return false;
  }
  return true;
}

bool ByteArrayWindow::Delivered(uint32_t moved) noexcept {
  if (use_ != Use::kFill || data_ == nullptr) return false;
  if (moved == 0) return true;
  const jint count = moved < static_cast<uint32_t>(len_) ? static_cast<jint>(moved) : len_;
  env_->SetByteArrayRegion(array_, off_, count, reinterpret_cast<const jbyte*>(data_));
  return !env_->ExceptionCheck();
}

std::string ByteArrayWindow::RangeMessage() const {
  const jsize length = array_ != nullptr ? env_->GetArrayLength(array_) : 0;
  return "Range [" + std::to_string(off_) + ", " + std::to_string(off_) + " + " +
         std::to_string(len_) + ") out of bounds for length " + std::to_string(length);
}

}  // namespace tarvex
