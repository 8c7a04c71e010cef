/*
 * Runs the library lookup, the binding and the error texts against an in-memory fake of the
 * system. A test seeds the fake's registry, file attributes and libraries, then calls the lookup
 * or constructs a table, whose constructor locates, loads and binds in one go. Results are read
 * from the table and from what the fake recorded: load requests, symbol requests in order, and
 * counts of open keys and modules. Seeding has to come before construction, and each test builds
 * its own fake, so no state passes between tests.
 */
#include "platform/client_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_os.h"
#include "platform/testing/vendor_exports.h"

namespace tarvex {
namespace {

using testing::FakeOs;
using testing::FakeRegistryValue;
using testing::kEdbExports;
using testing::kEseExports;

// Must equal the key that client_library.cpp keeps private to itself; with a different path here
// the seeded values would be missed and the lookup would give the bare name.
constexpr const char kSetupKey[] = "SOFTWARE\\Microsoft\\Exchange\\Setup";
// Has neither the directory bit (0x10) nor the device bit (0x40), the two that disqualify a path.
constexpr uint32_t kNormalFile = 0x80;

struct LocateCase {
  const char* what;
  bool keyExists;
  bool valueExists;
  uint32_t type;
  std::string data;
  std::optional<uint32_t> attributes;  // of the composed path D:\Exch\bin\EDBBCLI.DLL
  std::string expected;
};

TEST(LocateClientLibraryTest, FollowsTheSetupValueOrFallsBackToTheBareName) {
  const std::string composed = "D:\\Exch\\bin\\EDBBCLI.DLL";
  const std::string bare = "EDBBCLI.DLL";
  // Built by count, because a string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  // The short rows meet different checks: "D" is one byte and falls to the minimum of two, while
  // two terminators pass that and are refused because the text before the first one is empty. An
  // unterminated D:\Exch is 7 bytes, and the lookup writes its own terminator at index 7.
  const LocateCase cases[] = {
      {"terminated value", true, true, win32::kRegSz, "D:\\Exch" + nul, kNormalFile, composed},
      {"trailing backslash", true, true, win32::kRegSz, "D:\\Exch\\" + nul, kNormalFile, composed},
      {"no terminator", true, true, win32::kRegSz, "D:\\Exch", kNormalFile, composed},
      {"trailing backslash, no terminator", true, true, win32::kRegSz, "D:\\Exch\\", kNormalFile,
       composed},
      {"text ends at the first terminator", true, true, win32::kRegSz, "D:\\Exch" + nul + "junk",
       kNormalFile, composed},
      {"archive attribute is a file", true, true, win32::kRegSz, "D:\\Exch" + nul, 0x20u, composed},
      {"no key", false, false, win32::kRegSz, "", kNormalFile, bare},
      {"value missing", true, false, win32::kRegSz, "", kNormalFile, bare},
      {"REG_EXPAND_SZ", true, true, win32::kRegExpandSz, "D:\\Exch" + nul, kNormalFile, bare},
      {"REG_BINARY", true, true, win32::kRegBinary, "D:\\Exch" + nul, kNormalFile, bare},
      {"only a terminator", true, true, win32::kRegSz, nul, kNormalFile, bare},
      {"no data", true, true, win32::kRegSz, "", kNormalFile, bare},
      {"empty text longer than a byte", true, true, win32::kRegSz, nul + nul, kNormalFile, bare},
      {"one character", true, true, win32::kRegSz, "D", kNormalFile, bare},
      {"path is a directory", true, true, win32::kRegSz, "D:\\Exch" + nul, 0x10u, bare},
      {"path is a device", true, true, win32::kRegSz, "D:\\Exch" + nul, 0x40u, bare},
      {"path missing", true, true, win32::kRegSz, "D:\\Exch" + nul, std::nullopt, bare},
  };
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOs os;
    // operator[] alone creates the key, which gives the row with a key and no value.
    if (c.keyExists) os.registry[kSetupKey];
    if (c.valueExists) os.registry[kSetupKey]["AdminDest"] = FakeRegistryValue{c.type, c.data};
    if (c.attributes.has_value()) os.attributes[composed] = *c.attributes;
    EXPECT_EQ(LocateClientLibrary(os, "EDBBCLI.DLL", "AdminDest"), c.expected);
    // One open for reading in every row, also where the key is absent.
    EXPECT_EQ(os.keyAccess, std::vector<uint32_t>{0x20019u});
    EXPECT_EQ(os.openKeys, 0);
  }
}

TEST(LocateClientLibraryTest, AllowsDataUpToWhatThePathBufferHolds) {
  // 1017 - strlen("EDBBCLI.DLL") = 1006 bytes: directory, terminator and all.
  const std::string nul(1, '\0');
  for (size_t dataSize : {size_t{1006}, size_t{1007}}) {
    SCOPED_TRACE(dataSize);
    FakeOs os;
    std::string directory = "D:\\" + std::string(dataSize - 4, 'd');
    os.registry[kSetupKey]["AdminDest"] = FakeRegistryValue{win32::kRegSz, directory + nul};
    std::string composed = directory + "\\bin\\EDBBCLI.DLL";
    // The file exists for both sizes, so at 1007 only the size limit can cause the fallback.
    os.attributes[composed] = kNormalFile;
    std::string expected = dataSize == 1006 ? composed : "EDBBCLI.DLL";
    EXPECT_EQ(LocateClientLibrary(os, "EDBBCLI.DLL", "AdminDest"), expected);
  }
}

// An Os with the library installed under D:\Exch as the registry says.
void Install(FakeOs* os, const char* valueName, const char* libraryName,
             const std::vector<std::string>& exports) {
  // The explicit length of 8 keeps the terminator after the 7 characters of D:\Exch.
  os->registry[kSetupKey][valueName] =
      FakeRegistryValue{win32::kRegSz, std::string("D:\\Exch\0", 8)};
  // Attributes and library are stored under the very path the lookup composes; if either differed,
  // the table would not load.
  std::string path = std::string("D:\\Exch\\bin\\") + libraryName;
  os->attributes[path] = kNormalFile;
  os->libraries[path].exports.insert(exports.begin(), exports.end());
}

// Left without a definition, so a table type that has no specialization below fails to link
// instead of passing unchecked.
template <typename Table>
std::vector<bool> EntriesSet(const Table& table);

// A sample that includes the first entry, the last and the one at index 5, which are the gaps
// tried below.
template <>
std::vector<bool> EntriesSet(const EseBackupClient& t) {
  return {t.HrESEBackupRestoreGetRegistered != nullptr, t.HrESEBackupPrepare != nullptr,
          t.HrESEBackupGetDependencyInfo != nullptr, t.HrESERestoreOpenFile != nullptr,
          t.HrESESnapshotStop != nullptr};
}

// Indexes 0, 8 and 13 of the table, the same as the gaps tried below.
template <>
std::vector<bool> EntriesSet(const EdbBackupClient& t) {
  return {t.HrBackupRead != nullptr, t.HrBackupPrepareW != nullptr, t.HrRestorePrepareW != nullptr};
}

template <typename Table>
void ExpectBindsInTableOrder(const char* valueName, const char* libraryName,
                             const std::vector<std::string>& exports) {
  FakeOs os;
  Install(&os, valueName, libraryName, exports);
  {
    // The inner scope ends the table's life while the fake is still there to count its modules.
    Table table(os);
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(os.loadRequests,
              std::vector<std::string>{std::string("D:\\Exch\\bin\\") + libraryName});
    EXPECT_EQ(os.symbolRequests, exports);
    for (bool set : EntriesSet(table)) EXPECT_TRUE(set);
    EXPECT_EQ(os.openModules, 1);
  }
  EXPECT_EQ(os.openModules, 0);  // the destructor unloads
}

TEST(ClientLibraryBindingTest, EseBindsAllExportsInTableOrder) {
  ASSERT_EQ(kEseExports.size(), 33u);
  ExpectBindsInTableOrder<EseBackupClient>("ExchangeServerAdmin", "ESEBCLI2.DLL", kEseExports);
}

TEST(ClientLibraryBindingTest, EdbBindsAllExportsInTableOrder) {
  ASSERT_EQ(kEdbExports.size(), 14u);
  ExpectBindsInTableOrder<EdbBackupClient>("AdminDest", "EDBBCLI.DLL", kEdbExports);
}

template <typename Table>
void ExpectMissingExportLeavesTableNotLoaded(const char* valueName, const char* libraryName,
                                             const std::vector<std::string>& exports,
                                             size_t missing) {
  SCOPED_TRACE(exports[missing]);
  FakeOs os;
  std::vector<std::string> present = exports;
  // With missing = 5 the module has every export but the sixth, and six lookups are expected:
  // indexes 0 to 4 succeed and 5 fails.
  present.erase(present.begin() + static_cast<std::ptrdiff_t>(missing));
  Install(&os, valueName, libraryName, present);
  Table table(os);
  EXPECT_FALSE(table.IsLoaded());
  EXPECT_EQ(os.openModules, 0);
  // Looked up up to the missing name and no further.
  EXPECT_EQ(os.symbolRequests,
            std::vector<std::string>(exports.begin(),
                                     exports.begin() + static_cast<std::ptrdiff_t>(missing) + 1));
  // Entries stored before the gap must be null again, not just those never reached.
  for (bool set : EntriesSet(table)) EXPECT_FALSE(set);
}

TEST(ClientLibraryBindingTest, ALibraryLackingOneExportIsNotLoaded) {
  for (size_t missing : {size_t{0}, size_t{5}, size_t{32}}) {
    ExpectMissingExportLeavesTableNotLoaded<EseBackupClient>("ExchangeServerAdmin", "ESEBCLI2.DLL",
                                                             kEseExports, missing);
  }
  for (size_t missing : {size_t{0}, size_t{8}, size_t{13}}) {
    ExpectMissingExportLeavesTableNotLoaded<EdbBackupClient>("AdminDest", "EDBBCLI.DLL",
                                                             kEdbExports, missing);
  }
}

TEST(ClientLibraryBindingTest, WithoutAnInstallationLoadsTheBareNameAndStaysNotLoaded) {
  FakeOs os;
  EseBackupClient ese(os);
  EdbBackupClient edb(os);
  EXPECT_FALSE(ese.IsLoaded());
  EXPECT_FALSE(edb.IsLoaded());
  // Without a registry key both lookups give the bare name. The fake has no such library, so
  // loading fails and Bind returns before looking up a symbol.
  EXPECT_EQ(os.loadRequests, (std::vector<std::string>{"ESEBCLI2.DLL", "EDBBCLI.DLL"}));
  EXPECT_TRUE(os.symbolRequests.empty());
}

TEST(ClientLibraryBindingTest, ABareNameOnTheSearchPathServes) {
  FakeOs os;
  // No registry entry leads here; the bare name itself is a library the loader can find.
  os.libraries["EDBBCLI.DLL"].exports.insert(kEdbExports.begin(), kEdbExports.end());
  EdbBackupClient edb(os);
  EXPECT_TRUE(edb.IsLoaded());
}

TEST(ClientLibraryBindingTest, UnloadIsIdempotent) {
  FakeOs os;
  Install(&os, "AdminDest", "EDBBCLI.DLL", kEdbExports);
  EdbBackupClient edb(os);
  ASSERT_TRUE(edb.IsLoaded());
  edb.Unload();
  EXPECT_FALSE(edb.IsLoaded());
  EXPECT_EQ(os.openModules, 0);
  edb.Unload();
  EXPECT_FALSE(edb.IsLoaded());
}

TEST(LibraryErrorTextTest, AsksTheModuleThenTheSystemUnlessLibraryOnly) {
  constexpr uint32_t kLibraryCode = 0xC7FE0001u;
  constexpr uint32_t kSystemCode = 0x80070002u;
  constexpr uint32_t kEmptyCode = 0xC7FE0002u;
  FakeOs os;
  Install(&os, "AdminDest", "EDBBCLI.DLL", kEdbExports);
  auto& messages = os.libraries["D:\\Exch\\bin\\EDBBCLI.DLL"].messages;
  messages[kLibraryCode] = "The library's own text.";
  // An empty message counts as no text.
  messages[kEmptyCode] = "";
  os.systemMessages[kSystemCode] = "The system cannot find the file specified.";
  // Makes the order visible: with libraryOnly false both tables know this code, and the module's
  // text has to win.
  os.systemMessages[kLibraryCode] = "A system text that loses to the library's.";

  EdbBackupClient edb(os);
  ASSERT_TRUE(edb.IsLoaded());
  const HRESULT library = static_cast<HRESULT>(kLibraryCode);
  const HRESULT system = static_cast<HRESULT>(kSystemCode);
  const HRESULT empty = static_cast<HRESULT>(kEmptyCode);
  EXPECT_EQ(edb.LibraryErrorText(library, true), "Error: (c7fe0001) The library's own text.");
  EXPECT_EQ(edb.LibraryErrorText(library, false), "Error: (c7fe0001) The library's own text.");
  EXPECT_EQ(edb.LibraryErrorText(system, true), std::nullopt);
  EXPECT_EQ(edb.LibraryErrorText(system, false),
            "Error: (80070002) The system cannot find the file specified.");
  EXPECT_EQ(edb.LibraryErrorText(empty, true), std::nullopt);
  EXPECT_EQ(edb.LibraryErrorText(static_cast<HRESULT>(0xC7FE0003u), false), std::nullopt);

  edb.Unload();  // a table not loaded still has the system's table
  // The system has a text for this code, yet libraryOnly keeps it from being asked.
  EXPECT_EQ(edb.LibraryErrorText(library, true), std::nullopt);
  EXPECT_EQ(edb.LibraryErrorText(system, false),
            "Error: (80070002) The system cannot find the file specified.");
}

}  // namespace
}  // namespace tarvex
