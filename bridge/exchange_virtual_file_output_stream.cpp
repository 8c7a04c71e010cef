// Native methods of lumbra.backup.client.io.ExchangeVirtualFileOutputStream.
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
#include "streams/restore_output_stream.h"

using namespace tarvex;

extern "C" {

// Failures are collected in `outcome` and thrown in one place at the end, after the inner scope
// has given the string's characters back to the JVM.
JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_open(
    JNIEnv* env, jobject self, jstring server) {
  GuardNative(env, kFileNotFoundException, [&] {
    OpenOutcome outcome;
    {
      JavaStringChars serverChars(env, server);
      if (!serverChars.Available()) {
        outcome.failure = "Error getting parameter";
      } else {
        // A native copy that does not depend on the Java string; running out of memory here
        // reaches GuardNative, which throws it as a FileNotFoundException.
        const std::u16string serverName = serverChars.Copy();
        BindAndStart<RestoreOutputStream>(
            env, self,
            [] {
              return std::make_unique<RestoreOutputStream>(Os::Default(),
                                                           BridgeRestoreProviderFactory());
            },
            [&](RestoreOutputStream& stream) { return stream.Open(serverName); }, &outcome);
      }
    }
    ThrowOpenOutcome(env, outcome);
  });
}

JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_write(
    JNIEnv* env, jobject self, jint b) {
  GuardNative(env, kIOException, [&] {
    auto stream = FindNativeObjectAs<RestoreOutputStream>(env, self);
    if (!stream) {
      ThrowHResult(env, kIOException, kHrGenFailure);
      return;
    }
    // Only the low eight bits count: -1 and 0x1FF both send 0xFF.
    uint8_t byte = static_cast<uint8_t>(b & 0xFF);
    uint32_t written = 0;
    HRESULT hr = stream->ClientTransfer(&byte, 1, &written);
    // Java's write returns no count, so a success that took nothing has to become an error or the
    // byte would be lost silently.
    if (Succeeded(hr) && written != 1) hr = kHrWriteFault;
    if (Failed(hr)) ThrowHResult(env, kIOException, hr);
  });
}

JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_writeBytes(
    JNIEnv* env, jobject self, jbyteArray bytes, jint off, jint len) {
  GuardNative(env, kIOException, [&] {
    // Declared outside the inner scope so that the throw below comes after the stream hold and the
    // thread's buffer are released.
    HRESULT hr = kSOk;
    {
      ByteArrayWindow window(env, bytes, off, len, ByteArrayWindow::Use::kDrain);
      // Checked before Acquire copies anything: for a 10-byte array, off 6 with len 5 is refused
      // (6 > 10 - 5), while off 10 with len 0 passes.
      switch (window.Validate()) {
        case ByteArrayWindow::Check::kOk: break;
        case ByteArrayWindow::Check::kUnavailable:
          ThrowHResult(env, kIOException, kHrGenFailure);
          return;
        case ByteArrayWindow::Check::kOutOfRange:
          ThrowJavaException(env, kIndexOutOfBoundsException, window.RangeMessage().c_str());
          return;
      }
      // The bytes are copied before the stream is looked up, so the hold that a detach waits for
      // covers only the transfer.
      if (!window.Acquire()) {
        hr = kHrGenFailure;
      } else if (auto stream = FindNativeObjectAs<RestoreOutputStream>(env, self); !stream) {
        hr = kHrGenFailure;
      } else {
        uint32_t written = 0;
        // Validate has refused a negative len, so the cast keeps its value; a len of 0 still makes
        // the call, with a non-null address.
        hr = stream->ClientTransfer(window.Data(), static_cast<uint32_t>(len), &written);
        if (Succeeded(hr) && written != static_cast<uint32_t>(len)) hr = kHrWriteFault;
      }
    }
    if (Failed(hr)) ThrowHResult(env, kIOException, hr);
  });
}

// The same close as ExchangeVirtualFileInputStream's.
JNIEXPORT void JNICALL Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_close(
    JNIEnv* env, jobject self) {
  CloseNativeObject(env, self);
}

}  // extern "C"
