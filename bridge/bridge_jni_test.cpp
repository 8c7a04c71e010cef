// The bridge's JNI handling without a JVM: what the Java tests cannot reach (a class without
// the field, a pending exception, contents that cannot be obtained).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "bridge/jni_support.h"
#include "bridge/native_objects.h"
#include "bridge/testing/fake_jni.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/testing/scoped_test_directory.h"
#include "streams/pipe_stream.h"

namespace tarvex {
namespace {

using testing::FakeJni;

// A stream with no worker: closing it only reports `result`.
class IdleStream final : public PipeStream {
 public:
  // Both pointers are optional. A test that passes one keeps the flag alive until the stream is
  // gone, since the destructor and the interrupt write through it.
  explicit IdleStream(bool* destroyed = nullptr, std::atomic<bool>* interrupted = nullptr)
      : PipeStream(Os::Default()), destroyed_(destroyed), interrupted_(interrupted) {}
  ~IdleStream() override {
    if (destroyed_) *destroyed_ = true;
  }
  HRESULT ClientTransfer(void*, uint32_t, uint32_t*) override { return kEFail; }
  HRESULT WorkerTransfer(void*, uint32_t, uint32_t*) override { return kEFail; }
  void WorkerClose() override {}
  void Interrupt() override {
    // The flag is raised before the base class's interrupt runs, so a thread that sees it knows
    // the interrupt has begun, not that it has finished.
    if (interrupted_) *interrupted_ = true;
    PipeStream::Interrupt();
  }

 protected:
  HRESULT Run() override { return kSOk; }

 private:
  bool* destroyed_;
  // Atomic because a test polls it while another thread interrupts the stream. The plain
  // `destroyed_` is enough for the other flag: tests read it while a held call keeps the
  // destructor from running, or after the destruction has completed.
  std::atomic<bool>* interrupted_;
};

std::unique_ptr<IdleStream> MakeIdle() { return std::make_unique<IdleStream>(); }

// Checks the balance of a test's JNI use: no call made while an exception was pending, no local
// reference left over, and no string or array still pinned. An exception still pending is not
// counted here, so tests that end with one can use it too.
void ExpectClean(const FakeJni& jni) {
  EXPECT_EQ(jni.callsWhilePending, 0);
  EXPECT_EQ(jni.liveLocalRefs, 0);
  EXPECT_EQ(jni.pinnedStrings, 0);
  EXPECT_EQ(jni.pinnedArrays, 0);
}

TEST(BridgeJni, AClassWithoutTheFieldHasNoneAndItsErrorIsCleared) {
  FakeJni jni;
  // In JNI a failed field lookup leaves an error pending, and few calls are allowed until it is
  // cleared. The lookup has to clear it itself, because its caller only sees an empty result.
  jni.hasField = false;
  EXPECT_FALSE(NativeObjectField(jni.env(), jni.self()).has_value());
  EXPECT_TRUE(jni.pending.empty());
  ExpectClean(jni);
}

TEST(BridgeJni, AClassWithoutTheFieldGetsNoNativeObject) {
  FakeJni jni;
  jni.hasField = false;
  // Shows whether the factory ran. Without the field there is nowhere to keep a handle, so the
  // refusal has to come before a stream is made.
  bool made = false;
  auto stream = AttachNativeObject<IdleStream>(jni.env(), jni.self(), [&] {
    made = true;
    return MakeIdle();
  });
  EXPECT_FALSE(stream);
  EXPECT_FALSE(made);
  EXPECT_FALSE(FindNativeObjectAs<IdleStream>(jni.env(), jni.self()));
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kHrGenFailure);
  EXPECT_TRUE(jni.pending.empty());
  ExpectClean(jni);
}

TEST(BridgeJni, AttachStoresAHandleThatFindsTheStreamAndDetachDestroysIt) {
  FakeJni jni;
  bool destroyed = false;
  auto stream = AttachNativeObject<IdleStream>(
      jni.env(), jni.self(), [&] { return std::make_unique<IdleStream>(&destroyed); });
  ASSERT_TRUE(stream);
  EXPECT_NE(jni.field, 0);
  // Only the address is kept, to compare with what a later lookup finds.
  IdleStream* attached = &*stream;
  // The result of an attach holds the stream as a call does. It is let go before the detach, which
  // waits for calls in progress and would otherwise wait for its own thread.
  stream.Release();
  EXPECT_EQ(&*FindNativeObjectAs<IdleStream>(jni.env(), jni.self()), attached);

  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kSOk);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(jni.field, 0);
  // The first detach set the field to zero, so a repeated one finds nothing and reports a failure
  // instead of ending the stream twice.
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kHrGenFailure);
  ExpectClean(jni);
}

TEST(BridgeJni, ASecondAttachGetsNoneAndLeavesTheFirstBound) {
  FakeJni jni;
  auto first = AttachNativeObject<IdleStream>(jni.env(), jni.self(), MakeIdle);
  ASSERT_TRUE(first);
  IdleStream* attached = &*first;
  first.Release();
  // The handle is compared after the refused attach: had it been overwritten, the first stream
  // could no longer be reached from its Java object.
  const jint handle = jni.field;
  EXPECT_FALSE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), MakeIdle));
  EXPECT_EQ(jni.field, handle);
  EXPECT_EQ(&*FindNativeObjectAs<IdleStream>(jni.env(), jni.self()), attached);
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kSOk);
}

TEST(BridgeJni, AFieldThatIsNotZeroRefusesAnAttachEvenWhenItsHandleIsStale) {
  FakeJni jni;
  // Stands for a handle that no live stream has. The lookup must miss, yet the attach still
  // refuses, because it goes by the field being nonzero and not by whether the handle leads
  // anywhere.
  jni.field = 0x13572468;
  EXPECT_FALSE(FindNativeObjectAs<IdleStream>(jni.env(), jni.self()));
  bool made = false;
  EXPECT_FALSE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), [&] {
    made = true;
    return MakeIdle();
  }));
  EXPECT_FALSE(made);
  EXPECT_EQ(jni.field, 0x13572468);
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kHrGenFailure);
  // Only a zero field lets an attach through, so the same object can be bound once the number is
  // gone.
  jni.field = 0;
  ASSERT_TRUE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), MakeIdle));
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kSOk);
}

TEST(BridgeJni, AStreamThatCannotBeMadeIsNone) {
  FakeJni jni;
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void. The attach turns the exception into an empty result and leaves the field at zero, so a
  // later attach is not blocked.
  auto stream = AttachNativeObject<IdleStream>(
      jni.env(), jni.self(), []() -> std::unique_ptr<IdleStream> { throw std::bad_alloc(); });
  EXPECT_FALSE(stream);
  EXPECT_EQ(jni.field, 0);
}

TEST(BridgeJni, TheOtherStreamKindIsNotFound) {
  // Never instantiated; it serves only as the type to ask for. The handle is valid in the last
  // lookup, so what makes it fail is the check of the stream's kind.
  class OtherStream : public PipeStream {};
  FakeJni jni;
  ASSERT_TRUE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), MakeIdle));
  EXPECT_TRUE(FindNativeObjectAs<IdleStream>(jni.env(), jni.self()));
  EXPECT_FALSE(FindNativeObjectAs<OtherStream>(jni.env(), jni.self()));
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kSOk);
}

// A call of another thread (a read blocked on the pipe, say) is interrupted, so that it ends,
// and the stream is destroyed only once it has.
TEST(BridgeJni, DetachInterruptsAClientCallInProgressAndWaitsForIt) {
  FakeJni jni;
  bool destroyed = false;
  std::atomic<bool> interrupted{false};
  ASSERT_TRUE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), [&] {
    return std::make_unique<IdleStream>(&destroyed, &interrupted);
  }));
  // Plays the client thread that is inside a transfer: as long as this object holds the stream,
  // the detach may not destroy it.
  auto call = FindNativeObjectAs<IdleStream>(jni.env(), jni.self());
  ASSERT_TRUE(call);
  std::atomic<bool> detached{false};
  // The detach runs on its own fake thread: JNIEnv is per thread.
  FakeJni other;
  // Both fakes stand for the same Java object, so the second gets the handle too. The copy is made
  // before the thread starts. The detach clears only its own fake's field, so `jni.field` still
  // has the old handle for the lookups below.
  other.field = jni.field;
  std::thread closer([&] {
    EXPECT_EQ(DetachNativeObject(other.env(), other.self()), kSOk);
    detached = true;
  });
  // While the call holds the stream, the detach has taken it out of the table but not
  // destroyed it.
  while (!interrupted) std::this_thread::yield();
  // The interrupt comes after the removal from the table, so once it is seen no new call can find
  // the stream by its handle.
  EXPECT_FALSE(NativeObjects().Find(static_cast<uint32_t>(jni.field)));
  EXPECT_FALSE(destroyed);
  EXPECT_FALSE(detached);
  // Lets the detach finish. A join before this would never return, as the closer waits for this
  // very call.
  call.Release();
  closer.join();
  EXPECT_TRUE(destroyed);
  // The field here is still nonzero, so it is the table that no longer knows the handle.
  EXPECT_FALSE(FindNativeObjectAs<IdleStream>(jni.env(), jni.self()));
}

// The Cleaner's action: the dropped stream is interrupted, closed and destroyed; the same
// number again finds nothing.
TEST(BridgeJni, AnAbandonedHandleEndsItsStreamOnce) {
  FakeJni jni;
  bool destroyed = false;
  std::atomic<bool> interrupted{false};
  ASSERT_TRUE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), [&] {
    return std::make_unique<IdleStream>(&destroyed, &interrupted);
  }));
  // The number is taken out of the object because the abandon gets nothing else: no JNIEnv and no
  // Java object, whose field it therefore cannot reset.
  const auto handle = static_cast<uint32_t>(jni.field);
  AbandonNativeObject(handle);
  EXPECT_TRUE(interrupted);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(NativeObjects().Find(handle));
  AbandonNativeObject(handle);
}

// The unload: every live stream goes, none is left running.
TEST(BridgeJni, TheUnloadEndsEveryLiveStream) {
  FakeJni first;
  FakeJni second;
  bool destroyed[2] = {false, false};
  ASSERT_TRUE(AttachNativeObject<IdleStream>(
      first.env(), first.self(), [&] { return std::make_unique<IdleStream>(&destroyed[0]); }));
  ASSERT_TRUE(AttachNativeObject<IdleStream>(
      second.env(), second.self(), [&] { return std::make_unique<IdleStream>(&destroyed[1]); }));
  // Each attach result died with its own statement, so no call holds either stream and the five
  // seconds are only an upper limit.
  EXPECT_EQ(AbandonAllNativeObjects(std::chrono::seconds(5)), 0u);
  EXPECT_TRUE(destroyed[0]);
  EXPECT_TRUE(destroyed[1]);
  EXPECT_EQ(NativeObjects().Size(), 0u);
}

TEST(BridgeJni, ACallThatFindsTheStreamDetachedHasNone) {
  FakeJni jni;
  ASSERT_TRUE(AttachNativeObject<IdleStream>(jni.env(), jni.self(), MakeIdle));
  // This reference keeps the record alive but does not count as a call: the detach below completes
  // on the same thread while it is still held.
  std::shared_ptr<BoundStream> bound = FindBound(jni.env(), jni.self());
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(DetachNativeObject(jni.env(), jni.self()), kSOk);
  // Looked up before the detach, used after it.
  StreamCall<IdleStream> late(bound);
  // Covers the gap between looking a stream up and entering it: a call that starts after the
  // detach gets nothing rather than a destroyed stream.
  EXPECT_FALSE(late);
}

TEST(BridgeJni, ThrowingClearsAPendingExceptionFirst) {
  FakeJni jni;
  // An exception left by an earlier step. Finding a class and throwing are not allowed in JNI
  // while one is pending, so it has to be cleared first, and the new one takes its place.
  jni.pending = "java/lang/NoSuchFieldError";
  ThrowJavaException(jni.env(), kIOException, "Not supported");
  ASSERT_EQ(jni.thrown.size(), 1u);
  EXPECT_EQ(jni.thrown[0].className, "java/io/IOException");
  EXPECT_EQ(jni.thrown[0].message, "Not supported");
  EXPECT_EQ(jni.pending, "java/io/IOException");
  ExpectClean(jni);
}

TEST(BridgeJni, AClassThatCannotBeFoundLeavesItsOwnError) {
  FakeJni jni;
  // With no class known, the lookup itself raises. That error is left pending, so the Java caller
  // still gets an exception and not a silent return.
  jni.knownClasses.clear();
  ThrowJavaException(jni.env(), kIOException, "Not supported");
  EXPECT_TRUE(jni.thrown.empty());
  EXPECT_EQ(jni.pending, "java/lang/NoClassDefFoundError");
  ExpectClean(jni);
}

TEST(BridgeJni, AnHResultIsThrownWithItsErrorText) {
  testing::ScopedTestDirectory directory;  // the error text's lookup is logged
  FakeJni jni;
  ThrowHResult(jni.env(), kFileNotFoundException, kHrGenFailure);
  ASSERT_EQ(jni.thrown.size(), 1u);
  EXPECT_EQ(jni.thrown[0].className, "java/io/FileNotFoundException");
  // `rfind` with position 0 tests for a prefix. Only the code is compared, since the text after it
  // comes from the lookup. 0x8007001F is Win32 error 31 (0x1F) wrapped in an HRESULT.
  EXPECT_EQ(jni.thrown[0].message.rfind("Error: (8007001f) ", 0), 0u) << jni.thrown[0].message;
}

TEST(BridgeJni, NoCppExceptionLeavesANativeMethod) {
  testing::ScopedTestDirectory directory;
  struct Case {
    const char* name;
    void (*body)();
    const char* prefix;
  };
  // `bad_alloc` keeps its own code, E_OUTOFMEMORY. The thrown int derives from no exception class,
  // so only a catch-all handler can stop it, and it becomes E_FAIL.
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "Error: (8007000e) "},
      {"anything else", [] { throw 42; }, "Error: (80004005) "},
  };
  for (const Case& c : cases) {
    FakeJni jni;
    // The -1 is what the guard returns after a throw; a 0 would mean that the body had run to its
    // end.
    const jint result = GuardNative(jni.env(), kIOException, jint{-1}, [&]() -> jint {
      c.body();
      return 0;
    });
    EXPECT_EQ(result, -1) << c.name;
    ASSERT_EQ(jni.thrown.size(), 1u) << c.name;
    EXPECT_EQ(jni.thrown[0].className, "java/io/IOException") << c.name;
    EXPECT_EQ(jni.thrown[0].message.rfind(c.prefix, 0), 0u) << jni.thrown[0].message;
  }
}

TEST(BridgeJni, StringCharsAreCopiedExactlyAndReleased) {
  FakeJni jni;
  // The length is given because the text contains a NUL: built from the pointer alone, the string
  // would stop after the 5 characters of "EXCH1" instead of having all 8.
  const std::u16string text(u"EXCH1\0|x", 8);
  jstring string = jni.NewString(text);
  {
    JavaStringChars chars(jni.env(), string);
    ASSERT_TRUE(chars.Available());
    EXPECT_EQ(chars.Copy(), text);
    // Copying does not release the characters; they stay pinned until `chars` goes out of scope,
    // which is why the balance is checked after the block.
    EXPECT_EQ(jni.pinnedStrings, 1);
  }
  ExpectClean(jni);
}

TEST(BridgeJni, StringCharsThatCannotBeObtainedAreUnavailable) {
  FakeJni jni;
  jstring string = jni.NewString(u"EXCH1");
  {
    JavaStringChars none(jni.env(), nullptr);
    EXPECT_FALSE(none.Available());
  }
  jni.stringCharsUnavailable = true;
  {
    JavaStringChars failed(jni.env(), string);
    EXPECT_FALSE(failed.Available());
    // With the failure's exception pending, a second request is not made at all.
    JavaStringChars second(jni.env(), string);
    EXPECT_FALSE(second.Available());
  }
  // The second request would have been a call with an exception pending, and would have been
  // counted here.
  EXPECT_EQ(jni.callsWhilePending, 0);
  EXPECT_EQ(jni.pinnedStrings, 0);
}

TEST(BridgeJni, AWindowChecksItsArrayBeforeTouchingIt) {
  struct Case {
    jint off, len;
    ByteArrayWindow::Check expected;
  };
  // An empty window may start at the array's end (4, 0) but not past it (5, 0). In the last two
  // rows a 32-bit sum of offset and length would overflow, so a plain `off + len <= 4` cannot be
  // relied on to refuse them.
  const Case cases[] = {
      {0, 4, ByteArrayWindow::Check::kOk},
      {4, 0, ByteArrayWindow::Check::kOk},
      {1, 3, ByteArrayWindow::Check::kOk},
      {-1, 1, ByteArrayWindow::Check::kOutOfRange},
      {0, -1, ByteArrayWindow::Check::kOutOfRange},
      {0, 5, ByteArrayWindow::Check::kOutOfRange},
      {5, 0, ByteArrayWindow::Check::kOutOfRange},
      {0x7FFFFFFF, 2, ByteArrayWindow::Check::kOutOfRange},
      {2, 0x7FFFFFFF, ByteArrayWindow::Check::kOutOfRange},
  };
  FakeJni jni;
  jbyteArray array = jni.NewByteArray({1, 2, 3, 4});
  for (const Case& c : cases) {
    ByteArrayWindow window(jni.env(), array, c.off, c.len, ByteArrayWindow::Use::kFill);
    EXPECT_EQ(window.Validate(), c.expected) << c.off << "," << c.len;
  }
  // No array is told apart from a bad range: 0, 0 would be a valid window of any array.
  ByteArrayWindow none(jni.env(), nullptr, 0, 0, ByteArrayWindow::Use::kDrain);
  EXPECT_EQ(none.Validate(), ByteArrayWindow::Check::kUnavailable);
  ExpectClean(jni);
}

// Only the bytes delivered go into the array: none after them, none outside the window.
TEST(BridgeJni, AFilledWindowPutsExactlyTheBytesDeliveredIntoTheArray) {
  FakeJni jni;
  jbyteArray array = jni.NewByteArray({0, 0, 0, 0, 0});
  {
    ByteArrayWindow window(jni.env(), array, 1, 3, ByteArrayWindow::Use::kFill);
    ASSERT_EQ(window.Validate(), ByteArrayWindow::Check::kOk);
    ASSERT_TRUE(window.Acquire());
    window.Data()[0] = 7;
    window.Data()[1] = 8;
    window.Data()[2] = 9;  // not delivered
    // The window starts at index 1, so the two bytes delivered go to indices 1 and 2, and the 9
    // meant for index 3 stays behind.
    EXPECT_TRUE(window.Delivered(2));
    EXPECT_EQ(jni.Bytes(array), (std::vector<jbyte>{0, 7, 8, 0, 0}));
    EXPECT_TRUE(window.Delivered(0));  // nothing delivered: nothing copied
    // One copy in all: acquiring a window to fill reads nothing from the array, and a delivery of
    // 0 makes no call.
    EXPECT_EQ(jni.regionCalls, 1);
  }
  // Checked again after the window is gone, as its destructor must not write the undelivered byte
  // either.
  EXPECT_EQ(jni.Bytes(array), (std::vector<jbyte>{0, 7, 8, 0, 0}));
  ExpectClean(jni);
}

TEST(BridgeJni, ADrainedWindowShowsTheArraysBytes) {
  FakeJni jni;
  jbyteArray array = jni.NewByteArray({1, 2, 3, 4});
  ByteArrayWindow window(jni.env(), array, 2, 2, ByteArrayWindow::Use::kDrain);
  ASSERT_EQ(window.Validate(), ByteArrayWindow::Check::kOk);
  ASSERT_TRUE(window.Acquire());
  // A drained window is copied out of the array by `Acquire`, beginning at its offset: `Data()[0]`
  // is the array's element 2.
  EXPECT_EQ(window.Data()[0], 3);
  EXPECT_EQ(window.Data()[1], 4);
  ExpectClean(jni);
}

TEST(BridgeJni, AnEmptyWindowHasAnAddressAndCopiesNothing) {
  FakeJni jni;
  jbyteArray array = jni.NewByteArray({1, 2});
  for (auto use : {ByteArrayWindow::Use::kFill, ByteArrayWindow::Use::kDrain}) {
    ByteArrayWindow window(jni.env(), array, 2, 0, use);
    ASSERT_EQ(window.Validate(), ByteArrayWindow::Check::kOk);
    ASSERT_TRUE(window.Acquire());
    EXPECT_NE(window.Data(), nullptr);
  }
  EXPECT_EQ(jni.regionCalls, 0);
  ExpectClean(jni);
}

// A thread's windows share one buffer, one after the other: a stream's transfers allocate
// nothing after the first. A window while another is alive, or one too large to keep, has
// its own.
TEST(BridgeJni, WindowsOfAThreadReuseOneBuffer) {
  FakeJni jni;
  jbyteArray small = jni.NewByteArray(std::vector<jbyte>(65536));
  // One byte more than the largest size kept, so the smallest window that must not use the shared
  // buffer.
  jbyteArray large = jni.NewByteArray(std::vector<jbyte>(ByteArrayWindow::kKeptBytes + 1));
  uint8_t* first = nullptr;
  {
    ByteArrayWindow window(jni.env(), small, 0, 65536, ByteArrayWindow::Use::kFill);
    ASSERT_TRUE(window.Acquire());
    first = window.Data();
  }
  {
    ByteArrayWindow window(jni.env(), small, 100, 16384, ByteArrayWindow::Use::kDrain);
    ASSERT_TRUE(window.Acquire());
    // Neither the use nor the size matters for sharing: 16384 bytes fit in the buffer that the
    // 65536 before them needed.
    EXPECT_EQ(window.Data(), first);
    // Taken while `window` is still alive. Sharing the buffer here would let one window overwrite
    // the other's bytes.
    ByteArrayWindow second(jni.env(), small, 0, 10, ByteArrayWindow::Use::kFill);
    ASSERT_TRUE(second.Acquire());
    EXPECT_NE(second.Data(), first);
  }
  {
    ByteArrayWindow window(jni.env(), large, 0, ByteArrayWindow::kKeptBytes + 1,
                           ByteArrayWindow::Use::kFill);
    ASSERT_TRUE(window.Acquire());
    EXPECT_NE(window.Data(), first);
  }
  ByteArrayWindow again(jni.env(), small, 0, 65536, ByteArrayWindow::Use::kFill);
  ASSERT_TRUE(again.Acquire());
  // Neither the second window nor the large one has replaced the thread's buffer.
  EXPECT_EQ(again.Data(), first);
  // Another thread has a buffer of its own.
  uint8_t* other = nullptr;
  std::thread([&] {
    FakeJni otherJni;
    jbyteArray array = otherJni.NewByteArray(std::vector<jbyte>(16));
    ByteArrayWindow window(otherJni.env(), array, 0, 16, ByteArrayWindow::Use::kFill);
    // No fatal assertion here, as it would only leave the lambda; a null pointer reports the
    // failure to the main thread instead.
    if (window.Acquire()) other = window.Data();
  }).join();
  EXPECT_NE(other, nullptr);
  // Only the addresses are compared, as the other thread has ended. `again` still holds the first
  // buffer, so the two cannot match through reuse of freed memory.
  EXPECT_NE(other, first);
  ExpectClean(jni);
}

// The bytes cannot be had when the copy from or into the array raises: the window says so
// and leaves the exception for the throw that follows, which clears it.
TEST(BridgeJni, ACopyThatRaisesFailsTheWindow) {
  testing::ScopedTestDirectory directory;
  FakeJni jni;
  jni.regionsFail = true;
  jbyteArray array = jni.NewByteArray({1, 2});
  {
    ByteArrayWindow drain(jni.env(), array, 0, 2, ByteArrayWindow::Use::kDrain);
    ASSERT_EQ(drain.Validate(), ByteArrayWindow::Check::kOk);
    // A drain copies when it is acquired, so it fails here. The fill below is acquired without
    // trouble and fails only when it delivers.
    EXPECT_FALSE(drain.Acquire());
  }
  ThrowHResult(jni.env(), kIOException, kHrGenFailure);
  jni.pending.clear();  // Java caught it
  {
    ByteArrayWindow fill(jni.env(), array, 0, 2, ByteArrayWindow::Use::kFill);
    ASSERT_EQ(fill.Validate(), ByteArrayWindow::Check::kOk);
    ASSERT_TRUE(fill.Acquire());
    fill.Data()[0] = 9;
    EXPECT_FALSE(fill.Delivered(1));
  }
  ThrowHResult(jni.env(), kIOException, kHrGenFailure);
  ASSERT_EQ(jni.thrown.size(), 2u);
  EXPECT_EQ(jni.thrown[1].className, kIOException);
  EXPECT_EQ(jni.Bytes(array), (std::vector<jbyte>{1, 2}));
  EXPECT_EQ(jni.callsWhilePending, 0);
  ExpectClean(jni);
}

}  // namespace
}  // namespace tarvex
