// getInstances without a JVM: what the Java tests cannot reach (Java without room for the
// array or a string, characters that cannot be had), and the references it leaves.
#include "bridge/exchange_virtual_enum.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/testing/fake_jni.h"
#include "platform/fault_injecting_os.h"
#include "platform/testing/scoped_test_directory.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex {
namespace {

using ::testing::StartsWith;
using testing::FakeJni;

// Runs GetInstances against a fake JNI environment and simulated servers. EXCH1 has something to
// list and EMPTY has nothing, and the fake's counters show whether every reference and pinned
// string was given back.
class GetInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ToJavaArray looks this class up by name before it can create the array.
    jni_.knownClasses.push_back("java/lang/String");
    sim::CreateOptions options;
    options.name = "EXCH1";
    // Two services with one storage group each make a list of two entries, so order can be
    // checked.
    options.services = 2;
    options.storageGroups = 1;
    options.databases = 1;
    options.databaseSize = 8 << 10;
    options.streamingSize = 0;
    options.logs = 1;
    options.logSize = 4 << 10;
    net_.Create(options);
    sim::CreateOptions empty = options;
    empty.name = "EMPTY";
    // With no services the registration query still succeeds, so ListComponents returns success
    // with an empty list and does not fall back to Exchange 5.5.
    empty.services = 0;
    net_.Create(empty);
  }

  // Exactly one IOException, with the text of `code`; nothing pinned, no reference left.
  void ExpectThrown(const std::string& code) {
    // This must be an ASSERT, because the next lines read thrown[0].
    ASSERT_EQ(jni_.thrown.size(), 1u);
    EXPECT_EQ(jni_.thrown[0].className, "java/io/IOException");
    EXPECT_THAT(jni_.thrown[0].message, StartsWith("Error: (" + code + ") "));
    EXPECT_EQ(jni_.callsWhilePending, 0);
    EXPECT_EQ(jni_.liveLocalRefs, 0);
    EXPECT_EQ(jni_.pinnedStrings, 0);
  }

  // Members are built in this order and destroyed in reverse, so the directory exists before the
  // network and outlives it.
  testing::ScopedTestDirectory cwd_;
  sim::testing::SimNetwork net_;
  FakeJni jni_;
  Os& os_ = Os::Default();
};

TEST_F(GetInstancesTest, GivesAStringArrayOfExactlyTheEntries) {
  jobjectArray array = GetInstances(jni_.env(), os_, jni_.NewString(u"EXCH1"));
  ASSERT_NE(array, nullptr);
  std::vector<std::u16string> names;
  for (const std::u16string* element : jni_.Strings(array)) {
    ASSERT_NE(element, nullptr);
    names.push_back(*element);
  }
  // Comparing whole vectors also fixes the order: services as registered, each joined to its
  // storage group by a bar.
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"Microsoft Information Store|First Storage Group",
                                         u"Microsoft Information Store 2|First Storage Group"}));
  EXPECT_TRUE(jni_.thrown.empty());
  EXPECT_EQ(jni_.callsWhilePending, 0);
  // The server string made by the test is not part of this count.
  EXPECT_EQ(jni_.liveLocalRefs, 1);  // the array, which goes to Java
  EXPECT_EQ(jni_.pinnedStrings, 0);
}

TEST_F(GetInstancesTest, NoEntryGivesNullWithoutException) {
  EXPECT_EQ(GetInstances(jni_.env(), os_, jni_.NewString(u"EMPTY")), nullptr);
  EXPECT_TRUE(jni_.thrown.empty());
  EXPECT_EQ(jni_.liveLocalRefs, 0);
  EXPECT_EQ(jni_.pinnedStrings, 0);
}

TEST_F(GetInstancesTest, NoRoomForTheArrayThrowsTheTextOfOutOfMemory) {
  // The class lookup has already succeeded when the array fails, so the zero reference count also
  // covers the class reference.
  jni_.objectArraysUnavailable = true;
  EXPECT_EQ(GetInstances(jni_.env(), os_, jni_.NewString(u"EXCH1")), nullptr);
  ExpectThrown("8007000e");
}

TEST_F(GetInstancesTest, NoRoomForAStringThrowsTheTextOfOutOfMemory) {
  // The array already exists when a string cannot be made, so it must be released and not returned
  // half filled.
  jni_.stringsBeforeExhaustion = 1;
  EXPECT_EQ(GetInstances(jni_.env(), os_, jni_.NewString(u"EXCH1")), nullptr);
  ExpectThrown("8007000e");
}

TEST_F(GetInstancesTest, ServerCharactersThatCannotBeHadThrowTheTextOfGenFailure) {
  // GetInstances gives up before it calls ListComponents, which is why the server's trace stays
  // empty.
  jni_.stringCharsUnavailable = true;
  EXPECT_EQ(GetInstances(jni_.env(), os_, jni_.NewString(u"EXCH1")), nullptr);
  ExpectThrown("8007001f");
  EXPECT_THAT(net_.TraceLines("EXCH1"), ::testing::IsEmpty());  // no listing ran
}

TEST_F(GetInstancesTest, NullServerThrowsTheTextOfGenFailure) {
  // A null server takes the same exit as characters that cannot be had, with the same code.
  EXPECT_EQ(GetInstances(jni_.env(), os_, nullptr), nullptr);
  ExpectThrown("8007001f");
}

TEST_F(GetInstancesTest, FailedListingThrowsItsText) {
  FaultInjectingOs os(os_);
  // Neither client library loads. The Exchange 2000 listing fails, ListComponents falls back to
  // Exchange 5.5, and that fails too. The exception carries kHrDllNotFound (80070485) and not the
  // loader's own error, which would read 8007007e.
  os.FailFromNow(OsOperation::kLoadLibrary, win32::kModNotFound);
  EXPECT_EQ(GetInstances(jni_.env(), os, jni_.NewString(u"EXCH1")), nullptr);
  ExpectThrown("80070485");
}

}  // namespace
}  // namespace tarvex
