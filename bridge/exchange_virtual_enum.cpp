// The native side of lumbra.backup.client.io.ExchangeVirtualEnum.
#include <jni.h>

#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "bridge/component_listing.h"
#include "platform/error_text.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {
namespace {

constexpr const char* kIOException = "java/io/IOException";

void ThrowIOException(JNIEnv* env, HRESULT hr) noexcept {
  // Exactly one exception reaches Java: whatever failed before is replaced.
  if (env->ExceptionCheck()) env->ExceptionClear();
  jclass type = env->FindClass(kIOException);
  if (type == nullptr) return;
  try {
    const std::string text = ErrorText(Os::Default(), hr);
    (void)env->ThrowNew(type, text.c_str());
  } catch (...) {
    char text[64];
    std::snprintf(text, sizeof text, "Error: (%08x) Unknown Error", static_cast<unsigned>(hr));
    (void)env->ThrowNew(type, text);
  }
  env->DeleteLocalRef(type);
}

// The characters of a Java string while this lives; a null string has none.
class JavaStringChars {
 public:
  JavaStringChars(JNIEnv* env, jstring string) noexcept : env_(env), string_(string) {
    if (string == nullptr || env->ExceptionCheck()) return;
    chars_ = env->GetStringChars(string, nullptr);
    if (chars_ != nullptr) length_ = env->GetStringLength(string);
  }
  ~JavaStringChars() {
    if (chars_ != nullptr) env_->ReleaseStringChars(string_, chars_);
  }
  JavaStringChars(const JavaStringChars&) = delete;
  JavaStringChars& operator=(const JavaStringChars&) = delete;

  bool Available() const { return chars_ != nullptr; }
  std::u16string Copy() const { return std::u16string(chars_, chars_ + length_); }

 private:
  JNIEnv* env_;
  jstring string_;
  const jchar* chars_ = nullptr;
  jsize length_ = 0;
};

// The entries as a String[] of exactly their number; null with a pending exception when Java
// has no memory for it.
jobjectArray ToJavaArray(JNIEnv* env, const ComponentList& list) {
  if (list.size() > static_cast<size_t>(std::numeric_limits<jsize>::max())) return nullptr;
  jclass stringClass = env->FindClass("java/lang/String");
  if (stringClass == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(list.size()), stringClass, nullptr);
  env->DeleteLocalRef(stringClass);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::u16string& entry = list[i];
    jstring element = entry.size() <= static_cast<size_t>(std::numeric_limits<jsize>::max())
        ? env->NewString(reinterpret_cast<const jchar*>(entry.data()),
                         static_cast<jsize>(entry.size()))
        : nullptr;
    if (element == nullptr) {
      env->DeleteLocalRef(array);
      return nullptr;
    }
    env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
    env->DeleteLocalRef(element);
  }
  return array;
}

jobjectArray GetInstances(JNIEnv* env, jstring server) {
  JavaStringChars chars(env, server);
  if (!chars.Available()) {
    ThrowIOException(env, kGenFailure);
    return nullptr;
  }
  // Java's characters carry no terminator; the client libraries need one.
  const std::u16string name = chars.Copy();
  ComponentList list;
  HRESULT hr = ListComponents(Os::Default(), name.c_str(), &list);
  if (Failed(hr)) {
    ThrowIOException(env, hr);
    return nullptr;
  }
  if (list.empty() || list.front().empty()) return nullptr;
  jobjectArray array = ToJavaArray(env, list);
  if (array == nullptr) ThrowIOException(env, kOutOfMemory);
  return array;
}

}  // namespace
}  // namespace tarvex

extern "C" JNIEXPORT jobjectArray JNICALL
Java_lumbra_backup_client_io_ExchangeVirtualEnum_getInstances(JNIEnv* env, jclass,
                                                               jstring server) {
  try {
    return tarvex::GetInstances(env, server);
  } catch (const std::bad_alloc&) {
    tarvex::ThrowIOException(env, tarvex::kOutOfMemory);
  } catch (...) {
    tarvex::ThrowIOException(env, tarvex::kEFail);
  }
  return nullptr;
}
