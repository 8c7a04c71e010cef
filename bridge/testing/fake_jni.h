// A JNIEnv without a JVM, for the bridge's own unit tests: one Java object whose class may
// or may not declare `_nativeObjectPtr`, strings, byte arrays and exceptions. Like
// -Xcheck:jni it counts every call made while an exception is pending (other than those JNI
// allows then), and it counts local references that were never deleted.
#pragma once

#include <jni.h>

#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::testing {

class FakeJni {
 public:
  struct Thrown {
    std::string className;
    std::string message;
  };

  FakeJni() {
    std::memset(&table_, 0, sizeof table_);
    table_.FindClass = &FindClass;
    table_.ThrowNew = &ThrowNew;
    table_.ExceptionCheck = &ExceptionCheck;
    table_.ExceptionClear = &ExceptionClear;
    table_.DeleteLocalRef = &DeleteLocalRef;
    table_.GetObjectClass = &GetObjectClass;
    table_.GetFieldID = &GetFieldID;
    table_.GetIntField = &GetIntField;
    table_.SetIntField = &SetIntField;
    table_.GetStringLength = &GetStringLength;
    table_.GetStringChars = &GetStringChars;
    table_.ReleaseStringChars = &ReleaseStringChars;
    table_.GetArrayLength = &GetArrayLength;
    table_.GetByteArrayElements = &GetByteArrayElements;
    table_.ReleaseByteArrayElements = &ReleaseByteArrayElements;
    table_.GetByteArrayRegion = &GetByteArrayRegion;
    table_.SetByteArrayRegion = &SetByteArrayRegion;
    table_.NewString = &JniNewString;
    table_.NewObjectArray = &NewObjectArray;
    table_.SetObjectArrayElement = &SetObjectArrayElement;
    env_.env.functions = &table_;
    env_.owner = this;
  }
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* env() { return &env_.env; }
  jobject self() { return reinterpret_cast<jobject>(&self_); }

  // The Java side's state.
  bool hasField = true;
  jint field = 0;
  std::string pending;  // class name of the pending exception, empty for none
  std::vector<Thrown> thrown;
  bool regionsFail = false;  // Get/SetByteArrayRegion raise an exception and copy nothing
  bool stringCharsUnavailable = false;
  bool objectArraysUnavailable = false;
  int stringsBeforeExhaustion = -1;  // JNI NewString calls that succeed; -1: all
  std::vector<std::string> knownClasses = {"java/io/IOException", "java/io/FileNotFoundException",
                                           "java/lang/IndexOutOfBoundsException"};

  // Misuse seen.
  int callsWhilePending = 0;
  int liveLocalRefs = 0;
  int pinnedStrings = 0;
  int pinnedArrays = 0;
  int regionCalls = 0;

  jstring NewString(std::u16string text) {
    strings_.push_back(std::move(text));
    return reinterpret_cast<jstring>(&strings_.back());
  }
  jbyteArray NewByteArray(std::vector<jbyte> bytes) {
    arrays_.push_back(std::move(bytes));
    return reinterpret_cast<jbyteArray>(&arrays_.back());
  }
  std::vector<jbyte>& Bytes(jbyteArray array) {
    return *reinterpret_cast<std::vector<jbyte>*>(array);
  }
  // The elements of an object array whose elements are strings (null for a null element).
  std::vector<const std::u16string*> Strings(jobjectArray array) {
    std::vector<const std::u16string*> elements;
    for (jobject element : *reinterpret_cast<std::vector<jobject>*>(array)) {
      elements.push_back(reinterpret_cast<const std::u16string*>(element));
    }
    return elements;
  }

 private:
  struct Env {
    JNIEnv env;
    FakeJni* owner;
  };
  struct Marker {
    int unused = 0;
  };

  static FakeJni& Of(JNIEnv* env) { return *reinterpret_cast<Env*>(env)->owner; }
  // A call that JNI forbids while an exception is pending.
  static FakeJni& Checked(JNIEnv* env) {
    FakeJni& jni = Of(env);
    if (!jni.pending.empty()) ++jni.callsWhilePending;
    return jni;
  }
  jclass NewClassRef() {
    ++liveLocalRefs;
    return reinterpret_cast<jclass>(&class_);
  }

  static jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    FakeJni& jni = Checked(env);
    for (const auto& known : jni.knownClasses) {
      if (known == name) {
        jni.lastFound_ = name;
        return jni.NewClassRef();
      }
    }
    jni.pending = "java/lang/NoClassDefFoundError";
    return nullptr;
  }
  static jint JNICALL ThrowNew(JNIEnv* env, jclass, const char* message) {
    FakeJni& jni = Checked(env);
    jni.thrown.push_back({jni.lastFound_, message});
    jni.pending = jni.lastFound_;
    return 0;
  }
  static jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    return Of(env).pending.empty() ? JNI_FALSE : JNI_TRUE;
  }
  static void JNICALL ExceptionClear(JNIEnv* env) { Of(env).pending.clear(); }
  static void JNICALL DeleteLocalRef(JNIEnv* env, jobject) { --Of(env).liveLocalRefs; }
  static jclass JNICALL GetObjectClass(JNIEnv* env, jobject) { return Checked(env).NewClassRef(); }
  static jfieldID JNICALL GetFieldID(JNIEnv* env, jclass, const char* name, const char* sig) {
    FakeJni& jni = Checked(env);
    if (jni.hasField && std::string(name) == "_nativeObjectPtr" && std::string(sig) == "I") {
      return reinterpret_cast<jfieldID>(&jni.fieldId_);
    }
    jni.pending = "java/lang/NoSuchFieldError";
    return nullptr;
  }
  static jint JNICALL GetIntField(JNIEnv* env, jobject, jfieldID) { return Checked(env).field; }
  static void JNICALL SetIntField(JNIEnv* env, jobject, jfieldID, jint value) {
    Checked(env).field = value;
  }
  static jsize JNICALL GetStringLength(JNIEnv* env, jstring string) {
    Checked(env);
    return static_cast<jsize>(reinterpret_cast<std::u16string*>(string)->size());
  }
  static const jchar* JNICALL GetStringChars(JNIEnv* env, jstring string, jboolean*) {
    FakeJni& jni = Checked(env);
    if (jni.stringCharsUnavailable) {
      jni.pending = "java/lang/OutOfMemoryError";
      return nullptr;
    }
    ++jni.pinnedStrings;
    return reinterpret_cast<const jchar*>(reinterpret_cast<std::u16string*>(string)->data());
  }
  static void JNICALL ReleaseStringChars(JNIEnv* env, jstring, const jchar*) {
    --Of(env).pinnedStrings;
  }
  static jsize JNICALL GetArrayLength(JNIEnv* env, jarray array) {
    Checked(env);
    return static_cast<jsize>(reinterpret_cast<std::vector<jbyte>*>(array)->size());
  }
  static jbyte* JNICALL GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean*) {
    FakeJni& jni = Checked(env);
    ++jni.pinnedArrays;
    return jni.Bytes(array).data();
  }
  static void JNICALL ReleaseByteArrayElements(JNIEnv* env, jbyteArray, jbyte*, jint) {
    --Of(env).pinnedArrays;
  }
  // As the JVM: a range outside the array (or a failure a test sets) raises instead.
  bool RegionRefused(jbyteArray array, jsize start, jsize len) {
    ++regionCalls;
    const auto size = static_cast<jsize>(Bytes(array).size());
    if (!regionsFail && start >= 0 && len >= 0 && start <= size - len) return false;
    pending = "java/lang/ArrayIndexOutOfBoundsException";
    return true;
  }
  static void JNICALL GetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len,
                                         jbyte* buffer) {
    FakeJni& jni = Checked(env);
    if (jni.RegionRefused(array, start, len)) return;
    std::memcpy(buffer, jni.Bytes(array).data() + start, static_cast<size_t>(len));
  }
  static void JNICALL SetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len,
                                         const jbyte* buffer) {
    FakeJni& jni = Checked(env);
    if (jni.RegionRefused(array, start, len)) return;
    std::memcpy(jni.Bytes(array).data() + start, buffer, static_cast<size_t>(len));
  }

  static jstring JNICALL JniNewString(JNIEnv* env, const jchar* chars, jsize length) {
    FakeJni& jni = Checked(env);
    if (jni.stringsBeforeExhaustion == 0) {
      jni.pending = "java/lang/OutOfMemoryError";
      return nullptr;
    }
    if (jni.stringsBeforeExhaustion > 0) --jni.stringsBeforeExhaustion;
    ++jni.liveLocalRefs;
    return jni.NewString(std::u16string(chars, chars + length));
  }
  static jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass, jobject initial) {
    FakeJni& jni = Checked(env);
    if (jni.objectArraysUnavailable) {
      jni.pending = "java/lang/OutOfMemoryError";
      return nullptr;
    }
    ++jni.liveLocalRefs;
    jni.objectArrays_.emplace_back(static_cast<size_t>(length), initial);
    return reinterpret_cast<jobjectArray>(&jni.objectArrays_.back());
  }
  static void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index,
                                            jobject value) {
    Checked(env);
    reinterpret_cast<std::vector<jobject>*>(array)->at(static_cast<size_t>(index)) = value;
  }

  JNINativeInterface_ table_;
  Env env_;
  Marker self_;
  Marker class_;
  Marker fieldId_;
  std::string lastFound_;
  // Lists keep every element where it is: their addresses are the Java references.
  std::list<std::u16string> strings_;
  std::list<std::vector<jbyte>> arrays_;
  std::list<std::vector<jobject>> objectArrays_;
};

}  // namespace tarvex::testing
