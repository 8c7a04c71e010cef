// Native methods of lumbra.backup.client.io.ExchangeVirtualFileInputStream.
#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/jni_support.h"
#include "bridge/native_objects.h"
#include "bridge/stream_open.h"
#include "bridge/provider_factories.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/active_backups.h"
#include "streams/backup_input_stream.h"

using namespace tarvex;

extern "C" {

// A failure is collected in `outcome` and not thrown on the spot. ThrowOpenOutcome runs after the
// inner block, when both string holders are gone and the stream has had its chance to start.
JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_open(
    JNIEnv* env, jobject self, jstring server, jstring component, jint flags) {
  GuardNative(env, kFileNotFoundException, [&] {
    OpenOutcome outcome;
    {
      // Both are requested before either is looked at.
      JavaStringChars serverChars(env, server);
      JavaStringChars componentChars(env, component);
      // One missing string is enough to fail the open, and no stream object is created in that
      // case.
      if (!serverChars.Available() || !componentChars.Available()) {
        outcome.failure = "Error getting parameter";
      } else {
        const std::u16string serverName = serverChars.Copy();
        const std::u16string componentName = componentChars.Copy();
        BindAndStart<BackupInputStream>(
            env, self,
            [] {
              return std::make_unique<BackupInputStream>(Os::Default(),
                                                         BridgeBackupProviderFactory());
            },
            [&](BackupInputStream& stream) {
              // Only the two lowest bits count, each as its own switch: 0 passes false and false,
              // 2 passes false and true, 3 passes true and true. Higher bits are ignored.
              return stream.Open((flags & 1) != 0, (flags & 2) != 0, serverName, componentName);
            },
            &outcome);
      }
    }
    ThrowOpenOutcome(env, outcome);
  });
}

JNIEXPORT jint JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_read(
    JNIEnv* env, jobject self) {
  return GuardNative(env, kIOException, jint{-1}, [&]() -> jint {
    auto stream = FindNativeObjectAs<BackupInputStream>(env, self);
    if (!stream) {
      ThrowHResult(env, kIOException, kHrGenFailure);
      return -1;
    }
    uint8_t byte = 0;
    uint32_t read = 0;
    const HRESULT hr = stream->ClientTransfer(&byte, 1, &read);
    if (Failed(hr)) {
      ThrowHResult(env, kIOException, hr);
      return -1;
    }
    // A successful transfer of no bytes is the end of the stream. The byte is unsigned, so 0xFF
    // comes back as 255 and cannot be mistaken for the -1 that marks the end.
    return read == 0 ? -1 : jint{byte};
  });
}

JNIEXPORT jint JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_readBytes(
    JNIEnv* env, jobject self, jbyteArray bytes, jint off, jint len) {
  return GuardNative(env, kIOException, jint{-1}, [&]() -> jint {
    // Once the window may hold the array, failures are only noted here. They are thrown after the
    // block, when the window has been destroyed.
    HRESULT hr = kSOk;
    uint32_t read = 0;
    {
      ByteArrayWindow window(env, bytes, off, len, ByteArrayWindow::Use::kFill);
      // The range is checked before the array is acquired and before the stream is looked up, so a
      // bad offset or length gives IndexOutOfBoundsException even when no stream is bound.
      // Throwing and returning directly is fine here because nothing has been acquired yet.
      switch (window.Validate()) {
        case ByteArrayWindow::Check::kOk: break;
        case ByteArrayWindow::Check::kUnavailable:
          ThrowHResult(env, kIOException, kHrGenFailure);
          return -1;
        case ByteArrayWindow::Check::kOutOfRange:
          ThrowJavaException(env, kIndexOutOfBoundsException, window.RangeMessage().c_str());
          return -1;
      }
      // A failed acquire and a missing stream end in the same kHrGenFailure, so Java cannot tell
      // them apart by the code.
      if (!window.Acquire()) {
        hr = kHrGenFailure;
      } else if (auto stream = FindNativeObjectAs<BackupInputStream>(env, self); !stream) {
        hr = kHrGenFailure;
      } else {
        hr = stream->ClientTransfer(window.Data(), static_cast<uint32_t>(len), &read);
        // The transfer counts only if the window can also deliver the bytes to the Java array.
        // Otherwise a successful transfer is turned into an error, so Java is not told of bytes it
        // did not get.
        if (Succeeded(hr) && !window.Delivered(read)) hr = kHrGenFailure;
      }
    }
    if (Failed(hr)) {
      ThrowHResult(env, kIOException, hr);
      return -1;
    }
    // No bytes is reported as -1, the same end mark that the single-byte read uses.
    return read == 0 ? -1 : static_cast<jint>(read);
  });
}

JNIEXPORT jlong JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_skip(
    JNIEnv* env, jobject, jlong) {
  // The exception is what Java sees; the 0 below only satisfies the signature.
  ThrowJavaException(env, kIOException, "Not supported");
  return 0;
}

JNIEXPORT jint JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_available(
    JNIEnv*, jobject) {
  // A constant that does not consult the stream, so it says nothing about how many bytes are ready
  // or whether the end was reached.
  return 1;
}

JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_close(
    JNIEnv* env, jobject self) {
  CloseNativeObject(env, self);
}

// Static or not on the Java side: the second argument is not used.
JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_ShutdownExchange(
    JNIEnv*, jobject) {
  try {
    // Needs no stream object: it is given the same default Os that open hands to its streams.
    ShutdownExchange(Os::Default());
  } catch (...) {
    // Throws nothing to Java; the lines it could not print are lost.
  }
}

}  // extern "C"
