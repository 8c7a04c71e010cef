// Native method of lumbra.backup.client.io.ExchangeVirtualEnum.
#include "bridge/exchange_virtual_enum.h"

#include <cstddef>
#include <limits>
#include <string>

#include "bridge/jni_support.h"
#include "engines/engine_choice.h"
#include "platform/hresult.h"

namespace tarvex {
namespace {

// A jsize is a signed 32-bit number, so a size above 2147483647 would not survive the casts below.
// The list's size and each entry's length are both held against this bound first.
constexpr size_t kMaxJavaLength = static_cast<size_t>(std::numeric_limits<jsize>::max());

// A String[] of exactly the entries; null with a pending exception when Java has no room.
jobjectArray ToJavaArray(JNIEnv* env, const ComponentList& list) {
  // This exit returns null without a failed JNI call behind it, so the caller has to raise the
  // exception itself.
  if (list.size() > kMaxJavaLength) return nullptr;
  jclass stringClass = env->FindClass("java/lang/String");
  if (stringClass == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(list.size()), stringClass, nullptr);
  // The array no longer needs this reference once it is created. Releasing it before the null
  // check covers both outcomes with one call.
  env->DeleteLocalRef(stringClass);
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::u16string& entry = list[i];
    jstring element = entry.size() <= kMaxJavaLength
                          ? env->NewString(reinterpret_cast<const jchar*>(entry.data()),
                                           static_cast<jsize>(entry.size()))
                          : nullptr;
    if (element == nullptr) {
      // A partly filled array is dropped, so the caller gets either all entries or null.
      env->DeleteLocalRef(array);
      return nullptr;
    }
    env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
    // The array keeps the string reachable. Releasing the local reference in each pass keeps their
    // number constant however long the list is.
    env->DeleteLocalRef(element);
  }
  return array;
}

}  // namespace

jobjectArray GetInstances(JNIEnv* env, Os& os, jstring server) {
  ComponentList list;
  HRESULT hr;
  {
    // The block ends the life of `chars` before the result array is built; `list` holds its own
    // strings and outlives it.
    JavaStringChars chars(env, server);
    if (!chars.Available()) {
      ThrowHResult(env, kIOException, kHrGenFailure);
      return nullptr;
    }
    // Java's characters carry no terminator; the client libraries need one.
    const std::u16string name = chars.Copy();
    hr = ListComponents(os, name.c_str(), &list);
  }
  if (Failed(hr)) {
    ThrowHResult(env, kIOException, hr);
    return nullptr;
  }
  // A server with no registered services lists successfully with no entries, which Java sees as a
  // plain null and not as an exception.
  if (list.empty() || list.front().empty()) return nullptr;
  jobjectArray array = ToJavaArray(env, list);
  if (array == nullptr) ThrowHResult(env, kIOException, kEOutOfMemory);
  return array;
}

}  // namespace tarvex

extern "C" JNIEXPORT jobjectArray JNICALL
Java_lumbra_backup_client_io_ExchangeVirtualEnum_getInstances(JNIEnv* env, jclass, jstring server) {
  // GetInstances may throw std::bad_alloc, which must not unwind into the JVM. The null array is
  // the value for that exit.
  return tarvex::GuardNative(env, tarvex::kIOException, jobjectArray{nullptr}, [&] {
    return tarvex::GetInstances(env, tarvex::Os::Default(), server);
  });
}
