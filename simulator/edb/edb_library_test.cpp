// EDBBCLI.DLL's own message table (loading by name and by path: vendor_load_test.cpp).
#include <gtest/gtest.h>

#include "simulator/edb/edb_codes.h"
#include "simulator/edb/testing/edb_library.h"

namespace tarvex::sim::edb {
namespace {

using testing::EdbLibrary;

// Checks both directions: each listed code has a text, and codes outside the list have none. The
// list repeats the codes of kMessages by hand, so a new code belongs in both places.
TEST(EdbLibraryTest, ItsMessageTableExplainsExactlyItsOwnCodes) {
  EdbLibrary edb = EdbLibrary::Built();
  ASSERT_NE(edb.Lookup, nullptr);
  for (int32_t code :
       {kServerNotFound,    kNotExchange55,   kBadDescription,    kComponentNotFound,
        kInvalidContext,    kContextEnded,    kNoFileOpen,        kInvalidParameter,
        kInternal,          kInjected,        kStateFailed,       kBackupInProgress,
        kBadBackupType,     kNotFullBackup,   kFileNotInBackup,   kReadFailed,
        kChecksum,          kLogsNotBackedUp, kTruncateFailed,    kStoreNotRunning,
        kRestoreInProgress, kNotRegistered,   kRestoreIncomplete, kRegistrationMismatch,
        kComponentNotServed}) {
    uint32_t bits = static_cast<uint32_t>(code);
    EXPECT_EQ(bits >> 16, 0xC7FEu);
    const char* text = edb.Lookup(bits);
    // Stops the test on null, since building a std::string from a null pointer below would be
    // undefined.
    ASSERT_NE(text, nullptr) << std::hex << bits;
    EXPECT_EQ(edb.module->Message(bits),
              std::optional<std::string>(text));  // as FormatMessage finds it
  }
  // Four ordinary system HRESULTs, one code whose upper half is 0xC7FF, and 0xC7FE9999, which
  // shares the upper half but has no row: the lookup must compare the whole code.
  for (uint32_t other :
       {0x80070002u, 0x8007000Eu, 0x80004005u, 0x80004001u, 0xC7FF0001u, 0xC7FE9999u}) {
    EXPECT_EQ(edb.Lookup(other), nullptr) << std::hex << other;
  }
  EXPECT_STREQ(edb.Lookup(0xC7FE1F42), "The component is not an Exchange Server 5.5 database.");
}

}  // namespace
}  // namespace tarvex::sim::edb
