#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fault_injecting_os.h"
#include "platform/testing/fake_os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/testing/vendor_exports.h"

namespace tarvex {
namespace {

using testing::FakeOs;
using testing::FakeRegistryValue;
using testing::kEdbExports;
using testing::kEseExports;

constexpr const char kSetupKey[] = "SOFTWARE\\Microsoft\\Exchange\\Setup";

constexpr HRESULT kSystemCode = MakeHResult(0x80070005);
constexpr HRESULT kEseCode = MakeHResult(0xC7FF0001);
constexpr HRESULT kEdbCode = MakeHResult(0xC7FE0001);
constexpr HRESULT kLongCode = MakeHResult(0xC7FF0002);
constexpr HRESULT kUnknownCode = MakeHResult(0xC7FF7777);

class ErrorTextTest : public ::testing::Test {
 protected:
  ErrorTextTest() {
    os_.systemMessages[static_cast<uint32_t>(kSystemCode)] = "Access is denied.";
    os_.registry[kSetupKey]["ExchangeServerAdmin"] = FakeRegistryValue{win32::kRegSz, "E:\\E2K"};
    os_.registry[kSetupKey]["AdminDest"] = FakeRegistryValue{win32::kRegSz, "E:\\E55"};
    for (const char* path : {kEsePath, kEdbPath}) os_.attributes[path] = 0x80;
    os_.libraries[kEsePath].exports.insert(std::begin(kEseExports), std::end(kEseExports));
    os_.libraries[kEsePath].messages[static_cast<uint32_t>(kEseCode)] =
        "Backup is not in progress.";
    os_.libraries[kEsePath].messages[static_cast<uint32_t>(kLongCode)] =
        std::string(150, 'a') + std::string(150, 'b');
    os_.libraries[kEdbPath].exports.insert(std::begin(kEdbExports), std::end(kEdbExports));
    os_.libraries[kEdbPath].messages[static_cast<uint32_t>(kEdbCode)] =
        "The component is not served.";
    // Library texts never fall back to the system's from here.
    os_.libraries[kEdbPath].messages[static_cast<uint32_t>(kSystemCode)] = "Loses to the system.";
  }

  static constexpr const char* kEsePath = "E:\\E2K\\bin\\ESEBCLI2.DLL";
  static constexpr const char* kEdbPath = "E:\\E55\\bin\\EDBBCLI.DLL";
  testing::ScopedTestDirectory directory_;
  FakeOs os_;
};

TEST_F(ErrorTextTest, NamesTheTableThatKnowsTheCode) {
  struct Case {
    HRESULT code;
    const char* text;
    const char* line;  // null: nothing logged
  };
  const Case cases[] = {
      {kSystemCode, "Error: (80070005) Access is denied.",
       "[KERNEL ERROR] Message: Error: (80070005) Access is denied., Code: 80070005\n"},
      {kEseCode, "Error: (c7ff0001) Backup is not in progress.",
       "[EXCHANGE2000 ERROR] Message: Error: (c7ff0001) Backup is not in progress., Code: c7ff0001\n"},
      {kEdbCode, "Error: (c7fe0001) The component is not served.",
       "[EXCHANGE55 ERROR] Message: Error: (c7fe0001) The component is not served., Code: c7fe0001\n"},
      {kUnknownCode, "Unknown Error", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove("Tarvex.log");
    EXPECT_EQ(ErrorText(os_, c.code), c.text);
    EXPECT_EQ(testing::LoggedSingleLines(), c.line == nullptr ? "" : c.line);
    EXPECT_EQ(os_.openModules, 0);  // every library loaded for the lookup is gone again
  }
}

TEST_F(ErrorTextTest, CutsTheMessageAfter200Characters) {
  std::string expected = "Error: (c7ff0002) " + std::string(150, 'a') + std::string(50, 'b');
  EXPECT_EQ(ErrorText(os_, kLongCode), expected);
  EXPECT_EQ(expected.size(), 218u);
}

TEST_F(ErrorTextTest, LoadsTheLibrariesAnewForEachLookup) {
  (void)ErrorText(os_, kEdbCode);
  (void)ErrorText(os_, kEdbCode);
  (void)ErrorText(os_, kSystemCode);  // the system's table answers before any library
  EXPECT_EQ(os_.loadRequests, (std::vector<std::string>{kEsePath, kEdbPath, kEsePath, kEdbPath}));
}

TEST_F(ErrorTextTest, ALibraryLackingAnExportHasNoTexts) {
  os_.libraries[kEsePath].exports.erase("HrESESnapshotStop");
  os_.libraries[kEdbPath].messages[static_cast<uint32_t>(kEseCode)] = "Known to Exchange 5.5 too.";
  EXPECT_EQ(ErrorText(os_, kEseCode), "Error: (c7ff0001) Known to Exchange 5.5 too.");
  os_.libraries[kEdbPath].exports.erase("HrBackupRead");
  EXPECT_EQ(ErrorText(os_, kEdbCode), "Unknown Error");
}

TEST_F(ErrorTextTest, FormatErrorTextUsesEightLowercaseDigits) {
  EXPECT_EQ(FormatErrorText(0x1F, "text"), "Error: (0000001f) text");
  EXPECT_EQ(FormatErrorText(MakeHResult(0xC7FE1F42), ""), "Error: (c7fe1f42) ");
}

// The real system table: a text holding an insert (ERROR_BAD_EXE_FORMAT's %1) is the
// system's answer, so no client library is loaded to look for another one.
TEST(SystemErrorTextTest, ATextWithAnInsertAnswersWithoutLoadingALibrary) {
  testing::ScopedTestDirectory directory;
  FaultInjectingOs os(Os::Default());
  const HRESULT code = MakeHResult(0x800700C1);
  const std::string text = ErrorText(os, code);
  EXPECT_EQ(text.rfind("Error: (800700c1) ", 0), 0u) << text;
  EXPECT_NE(text.find("%1"), std::string::npos) << text;
  EXPECT_EQ(os.Calls(OsOperation::kLoadLibrary), 0u);
  EXPECT_EQ(testing::LoggedSingleLines(), "[KERNEL ERROR] Message: " + text + ", Code: 800700c1\n");
}

}  // namespace
}  // namespace tarvex
