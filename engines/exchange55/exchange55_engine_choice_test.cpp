// The backup worker's engine choice with the real engines: Exchange 5.5 first, Exchange 2000
// on exactly 0xC7FE1F42.
#include <string>

#include <gtest/gtest.h>

#include "engines/exchange55/testing/engine_fixture.h"

namespace tarvex::testing {
namespace {

// The "|" between the two parts is what the Exchange 2000 provider requires in a name.
constexpr char16_t kStorageGroup[] = u"Microsoft Information Store|First Storage Group";

class EngineChoiceTest : public Exchange55EngineTest {
 protected:
  // The base class sets up the simulated network first; the Exchange 2000 server is then added
  // beside the Exchange 5.5 one.
  void SetUp() override {
    Exchange55EngineTest::SetUp();
    net_.CreateSmall2000("EXCH1");
  }
};

// The last two names differ from a served one only in case or by a trailing space, which shows
// that Exchange 5.5 compares names exactly.
TEST_F(EngineChoiceTest, ComponentsThatExchange55DoesNotServeGoToExchange2000) {
  struct Case {
    const char16_t* server;
    const char16_t* component;
    bool edbMissing;
    HRESULT result;
  };
  // A name without "|" is refused by the Exchange 2000 provider itself.
  const Case cases[] = {
      {u"EXCH1", kStorageGroup, false, kSOk},
      {u"EXCH1", kStorageGroup, true, kSOk},
      {u"OLD55", u"exchange mdb database", false, kEFail},
      {u"OLD55", u"Exchange MDB Database ", true, kEFail},
  };
  for (const Case& c : cases) {
    net_.ClearTrace(kServer55);
    // Exchange 5.5 is tried first, so this load is the one that fails. A name it doesn't serve
    // must still go on to Exchange 2000.
    if (c.edbMissing) os_.FailOnce(OsOperation::kLoadLibrary, win32::kModNotFound);
    std::string bytes;
    EXPECT_EQ(Backup(c.component, false, true, &bytes, c.server), c.result);
    if (c.result == kSOk) {
      ASSERT_GE(bytes.size(), 4u);
      // The bytes D0 07 are 0x07D0, the version word 2000, low byte first.
      EXPECT_EQ(bytes.substr(0, 4), std::string("\xD0\x07\0\0", 4));
    }
    EXPECT_TRUE(Calls("HrBackupPrepareW").empty());
  }
}

TEST_F(EngineChoiceTest, Exchange55NameWithoutItsLibraryDoesNotTryExchange2000) {
  os_.Reset();
  os_.FailOnce(OsOperation::kLoadLibrary, win32::kModNotFound);
  std::string bytes;
  // A missing library gives another code than 0xC7FE1F42, so the worker stops here.
  EXPECT_EQ(Backup(kMdb, false, true, &bytes), kHrDllNotFound);
  EXPECT_TRUE(bytes.empty());
  // Only EDBBCLI.DLL was asked for.
  EXPECT_EQ(os_.Calls(OsOperation::kLoadLibrary), 1u);
}

TEST_F(EngineChoiceTest, Exchange55ComponentsStreamBehindVersionWord55) {
  for (const char16_t* component : {kMdb, kDs}) {
    std::string bytes;
    EXPECT_EQ(Backup(component, true, true, &bytes), kSOk);
    ASSERT_GE(bytes.size(), 4u);
    // 0x37 is 55.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x37\0\0\0", 4));
  }
}

}  // namespace
}  // namespace tarvex::testing
