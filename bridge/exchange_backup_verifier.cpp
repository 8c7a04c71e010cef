// Native method of lumbra.backup.client.io.ExchangeBackupVerifier: the offline check of a
// stored backup, with the bytes pulled from the Java object's stream as the readers ask for
// them and each element handed back to it as it is met.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/jni_support.h"
#include "format/stream_verifier.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/unicode_text.h"

namespace tarvex {
namespace {

// The Java methods the check calls, looked up once per check.
struct VerifierMethods {
  jmethodID fill = nullptr;
  jmethodID storageGroup = nullptr;
  jmethodID database = nullptr;
  jmethodID logList = nullptr;
  jmethodID component = nullptr;
  jmethodID logCount = nullptr;
  jmethodID file = nullptr;
  jmethodID finish = nullptr;

  // False with a NoSuchMethodError pending when the class lacks one.
  bool Find(JNIEnv* env, jobject verifier) {
    jclass type = env->GetObjectClass(verifier);
    if (type == nullptr) return false;
    const struct {
      jmethodID* id;
      const char* name;
      const char* signature;
    } methods[] = {
        {&fill, "fill", "([BI)I"},
        {&storageGroup, "storageGroup", "(Ljava/lang/String;Ljava/lang/String;I)V"},
        {&database, "database", "(Ljava/lang/String;[BI)V"},
        {&logList, "logList", "(I)V"},
        {&component, "component", "(Ljava/lang/String;I)V"},
        {&logCount, "logCount", "(I)V"},
        {&file, "file", "(ZLjava/lang/String;JJII)V"},
        {&finish, "finish", "(IIZJLjava/lang/String;J)V"},
    };
    bool found = true;
    for (const auto& method : methods) {
      *method.id = env->GetMethodID(type, method.name, method.signature);
      if (*method.id == nullptr) {
        found = false;
        break;
      }
    }
    env->DeleteLocalRef(type);
    return found;
  }
};

// Bytes from the Java object's fill(buffer, len), which reads until len bytes or the end.
// A Java exception stops the check at once and is left pending for the caller.
class JavaSource final : public ByteSource {
 public:
  JavaSource(JNIEnv* env, jobject verifier, jmethodID fill, jbyteArray buffer)
      : env_(env),
        verifier_(verifier),
        fill_(fill),
        buffer_(buffer),
        capacity_(env->GetArrayLength(buffer)) {}

 protected:
  HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (*read < count && !ended_) {
      const jint want =
          static_cast<jint>(std::min<uint32_t>(count - *read, static_cast<uint32_t>(capacity_)));
      const jint got = env_->CallIntMethod(verifier_, fill_, buffer_, want);
      if (env_->ExceptionCheck()) return kEFail;
      if (got < 0 || got > want) return kEFail;
      if (got != 0) {
        env_->GetByteArrayRegion(buffer_, 0, got, reinterpret_cast<jbyte*>(out + *read));
        *read += static_cast<uint32_t>(got);
      }
      if (got < want) ended_ = true;
    }
    return *read == 0 ? kHrReadFault : kSOk;
  }

 private:
  JNIEnv* env_;
  jobject verifier_;
  jmethodID fill_;
  jbyteArray buffer_;
  jsize capacity_;
  bool ended_ = false;
};

// Hands each element to the Java object. Every local reference goes before the next element,
// so a stream of many files never fills the local frame.
class JavaVisitor final : public StreamVisitor {
 public:
  JavaVisitor(JNIEnv* env, jobject verifier, const VerifierMethods& methods)
      : env_(env), verifier_(verifier), methods_(methods) {}

  HRESULT OnStorageGroup(std::u16string_view service, std::u16string_view instance,
                         uint32_t databaseCount) override {
    jstring serviceText = NewString(service);
    if (serviceText == nullptr) return kEOutOfMemory;
    jstring instanceText = NewString(instance);
    if (instanceText != nullptr) {
      env_->CallVoidMethod(verifier_, methods_.storageGroup, serviceText, instanceText,
                           static_cast<jint>(databaseCount));
      env_->DeleteLocalRef(instanceText);
    }
    env_->DeleteLocalRef(serviceText);
    return Outcome();
  }

  HRESULT OnDatabase(std::u16string_view name, const std::array<uint8_t, 16>& guid,
                     uint32_t fileCount) override {
    jstring nameText = NewString(name);
    if (nameText == nullptr) return kEOutOfMemory;
    jbyteArray guidBytes = env_->NewByteArray(static_cast<jsize>(guid.size()));
    if (guidBytes != nullptr) {
      env_->SetByteArrayRegion(guidBytes, 0, static_cast<jsize>(guid.size()),
                               reinterpret_cast<const jbyte*>(guid.data()));
      env_->CallVoidMethod(verifier_, methods_.database, nameText, guidBytes,
                           static_cast<jint>(fileCount));
      env_->DeleteLocalRef(guidBytes);
    }
    env_->DeleteLocalRef(nameText);
    return Outcome();
  }

  HRESULT OnLogList(uint32_t logCount) override {
    env_->CallVoidMethod(verifier_, methods_.logList, static_cast<jint>(logCount));
    return Outcome();
  }

  HRESULT OnComponent(std::u16string_view component, uint32_t fileCount) override {
    jstring text = NewString(component);
    if (text == nullptr) return kEOutOfMemory;
    env_->CallVoidMethod(verifier_, methods_.component, text, static_cast<jint>(fileCount));
    env_->DeleteLocalRef(text);
    return Outcome();
  }

  HRESULT OnLogCount(uint32_t logCount) override {
    env_->CallVoidMethod(verifier_, methods_.logCount, static_cast<jint>(logCount));
    return Outcome();
  }

  HRESULT OnFile(const VerifiedFile& file) override {
    jstring name = NewString(file.name);
    if (name == nullptr) return kEOutOfMemory;
    // Sizes come from the stream as unsigned 64-bit words; a Java long holds them bit for bit.
    env_->CallVoidMethod(verifier_, methods_.file,
                         static_cast<jboolean>(file.role == FileRole::kLog ? JNI_TRUE : JNI_FALSE),
                         name, static_cast<jlong>(file.size), static_cast<jlong>(file.offset),
                         static_cast<jint>(file.database), static_cast<jint>(file.typeCode));
    env_->DeleteLocalRef(name);
    return Outcome();
  }

 private:
  // Null with an OutOfMemoryError pending when Java has no room.
  jstring NewString(std::u16string_view text) {
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // Stored names are bounded far below a Java string's limit.
    return env_->NewString(reinterpret_cast<const jchar*>(text.data()),
                           static_cast<jsize>(text.size()));
  }

  HRESULT Outcome() { return env_->ExceptionCheck() ? kEFail : kSOk; }

  JNIEnv* env_;
  jobject verifier_;
  const VerifierMethods& methods_;
};

void Check(JNIEnv* env, jobject verifier, jbyteArray buffer) {
  if (buffer == nullptr || env->GetArrayLength(buffer) == 0) {
    ThrowHResult(env, kIOException, kHrGenFailure);
    return;
  }
  VerifierMethods methods;
  if (!methods.Find(env, verifier)) return;

  JavaSource source(env, verifier, methods.fill, buffer);
  JavaVisitor visitor(env, verifier, methods);
  StreamCheck check;
  const HRESULT hr = VerifyStream(source, Os::Default(), visitor, &check);
  // The Java stream's or the Java side's own exception says what went wrong.
  if (env->ExceptionCheck()) return;
  if (Failed(hr) && !check.defect) {
    if (check.message.empty()) {
      ThrowHResult(env, kIOException, hr);
    } else {
      ThrowJavaException(env, kIOException, check.message.c_str());
    }
    return;
  }
  // NewStringUTF takes modified UTF-8, which a stored name's characters need not fit.
  const std::u16string text = Utf8ToUtf16(check.message);
  jstring message =
      env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
  if (message == nullptr) return;
  env->CallVoidMethod(verifier, methods.finish, static_cast<jint>(hr),
                      static_cast<jint>(check.versionWord),
                      static_cast<jboolean>(check.defect ? JNI_TRUE : JNI_FALSE),
                      static_cast<jlong>(check.offset), message, static_cast<jlong>(check.length));
  env->DeleteLocalRef(message);
}

}  // namespace
}  // namespace tarvex

extern "C" JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeBackupVerifier_check(
    JNIEnv* env, jobject verifier, jbyteArray buffer) {
  tarvex::GuardNative(env, tarvex::kIOException, [&] { tarvex::Check(env, verifier, buffer); });
}
