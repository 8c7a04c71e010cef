// What the Win32 backend shows only with the real calls: registry values as Windows types and
// sizes them, message texts from the system's table and from the stand-in libraries' own
// message-table resources, pipe and privilege outcomes, the log's line ends, and the exports
// of Tarvex.dll. The registry values come from the prefix's import of registry_values.reg
// and of the build's Exchange setup file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/client_library.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/privilege.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/win32/messages.h"
#include "platform/win32/windows_api.h"

namespace tarvex::win32 {
namespace {

Os& os() { return Os::Default(); }

// A path of the build tree (Linux) as the Windows programs under Wine see it.
std::string WindowsPath(const char* linuxPath) {
  std::string path = std::string("Z:") + linuxPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// ---- Registry

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(os().OpenLocalMachineKey("SOFTWARE\\Tarvex Test\\Values", win32::kKeyRead, &key_),
              win32::kSuccess)
        << "the build imports registry_values.reg into its Wine prefix";
  }
  std::unique_ptr<RegistryKey> key_;
};

TEST_F(Win32RegistryTest, TextValueComesWithItsTerminatorCounted) {
  char buffer[64] = {};
  uint32_t type = 0;
  uint32_t size = sizeof buffer;
  ASSERT_EQ(key_->QueryValue("Directory", &type, buffer, &size), win32::kSuccess);
  EXPECT_EQ(type, win32::kRegSz);
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(buffer, "D:\\Exch");
  // Names match without regard to case.
  size = sizeof buffer;
  EXPECT_EQ(key_->QueryValue("DIRECTORY", &type, buffer, &size), win32::kSuccess);
}

TEST_F(Win32RegistryTest, TooSmallABufferIsMoreDataWithTheSizeNeeded) {
  char buffer[4] = {};
  uint32_t type = 0;
  uint32_t size = sizeof buffer;
  EXPECT_EQ(key_->QueryValue("Directory", &type, buffer, &size), win32::kMoreData);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, win32::kRegSz);
  // Without a buffer, the size alone.
  size = 0;
  EXPECT_EQ(key_->QueryValue("Directory", &type, nullptr, &size), win32::kSuccess);
  EXPECT_EQ(size, 8u);
}

TEST_F(Win32RegistryTest, OtherTypesComeAsTheyAreStored) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<unsigned char> data;
  } cases[] = {
      {"Count", win32::kRegDword, {0x1f, 0, 0, 0}},
      {"Empty", win32::kRegSz, {0}},
      {"Bytes", win32::kRegBinary, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char buffer[16] = {};
    uint32_t type = 0;
    uint32_t size = sizeof buffer;
    ASSERT_EQ(key_->QueryValue(c.name, &type, buffer, &size), win32::kSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + size), c.data);
  }
}

TEST_F(Win32RegistryTest, MissingValueIsFileNotFound) {
  char buffer[8];
  uint32_t type = 0;
  uint32_t size = sizeof buffer;
  EXPECT_EQ(key_->QueryValue("Absent", &type, buffer, &size), win32::kFileNotFound);
}

// ---- The Exchange setup values and the client libraries they lead to

TEST(Win32ExchangeSetupTest, TheSetupValuesLocateBothLibrariesInTheirBinDirectory) {
  const std::string bin = WindowsPath(TARVEX_EXCHANGE_DIR) + "\\bin\\";
  // "ExchangeServerAdmin" has no trailing backslash, "AdminDest" has one: one either way.
  EXPECT_EQ(LocateClientLibrary(os(), "ESEBCLI2.DLL", "ExchangeServerAdmin"), bin + "ESEBCLI2.DLL");
  EXPECT_EQ(LocateClientLibrary(os(), "EDBBCLI.DLL", "AdminDest"), bin + "EDBBCLI.DLL");
  // A name not in that directory leaves the search to the loader.
  EXPECT_EQ(LocateClientLibrary(os(), "NOSUCH.DLL", "AdminDest"), "NOSUCH.DLL");
  EseBackupClient ese(os());
  EXPECT_TRUE(ese.IsLoaded());
  EdbBackupClient edb(os());
  EXPECT_TRUE(edb.IsLoaded());
}

// ---- Message texts

std::optional<std::string> FormatMessageDirectly(DWORD flags, HMODULE module, uint32_t code) {
  char* buffer = nullptr;
  const DWORD length =
      ::FormatMessageA(flags, module, code, 0x400, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  if (length == 0) return std::nullopt;
  std::string text(buffer, length);
  ::LocalFree(buffer);
  return text;
}

TEST(Win32SystemMessageTest, AnsiTextBecomesUtf8) {
  EXPECT_EQ(AnsiToUtf8("The file was not found. "), "The file was not found. ");
  // A letter outside ASCII, written in this process's ANSI code page where it has one.
  const wchar_t wide[] = L"Fichier \u00e9crit";
  char ansi[64] = {};
  BOOL lossy = FALSE;
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, &lossy);
  ASSERT_GT(bytes, 0);
  if (lossy) GTEST_SKIP() << "the ANSI code page has no e-acute";
  EXPECT_EQ(AnsiToUtf8(ansi),
            "Fichier \xc3\xa9"
            "crit");
}

TEST(Win32SystemMessageTest, IsWhatFormatMessageGivesFromTheSystem) {
  for (uint32_t code : {2u, 5u, 32u, 109u, 193u, 232u, 1157u, 1313u, 0x80070002u, 0x8007000Eu}) {
    SCOPED_TRACE(code);
    const std::optional<std::string> text = os().SystemMessage(code);
    ASSERT_TRUE(text.has_value());
    // FORMAT_MESSAGE_IGNORE_INSERTS besides the width mask: 193's text holds %1.
    EXPECT_EQ(text, FormatMessageDirectly(0x13FF, nullptr, code));
    // The width mask leaves one line (Windows ends it with a space where the line break was).
    EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos);
  }
  EXPECT_FALSE(os().SystemMessage(0xC7FF0FA5u).has_value());
}

struct LibraryMessages {
  const char* file;
  uint32_t own;
  const char* text;
  uint32_t foreign;
};

const LibraryMessages kLibraries[] = {
    {"ESEBCLI2.DLL", 0xC7FF0FA5u,
     "The restore client writes this file itself, through the server's administrative share.",
     0xC7FE1F42u},
    {"EDBBCLI.DLL", 0xC7FE1F42u, "The component is not an Exchange Server 5.5 database.",
     0xC7FF0FA5u},
};

TEST(Win32ModuleMessageTest, EachStandInsMessageTableExplainsItsOwnCodes) {
  for (const LibraryMessages& library : kLibraries) {
    SCOPED_TRACE(library.file);
    std::unique_ptr<Module> module;
    const std::string path = WindowsPath(TARVEX_EXCHANGE_DIR) + "\\bin\\" + library.file;
    ASSERT_EQ(os().LoadLibrary(path.c_str(), &module), win32::kSuccess);
    EXPECT_EQ(module->Message(library.own), std::optional<std::string>(library.text));
    EXPECT_FALSE(module->Message(library.foreign).has_value());
    EXPECT_FALSE(module->Message(0x80070002u).has_value());    // no system code
    EXPECT_EQ(module->Symbol("MessageTableLookup"), nullptr);  // a resource, not an export
  }
}

// The system's own texts are a module's message table too (kernelbase.dll's, kernel32.dll's
// before Windows 7): a text there that holds an insert comes back with it.
TEST(Win32ModuleMessageTest, AModuleTextWithAnInsertKeepsIt) {
  constexpr uint32_t kBadExeFormat = 193;
  for (const char* name : {"kernelbase.dll", "kernel32.dll"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<Module> module;
    if (os().LoadLibrary(name, &module) != win32::kSuccess) continue;
    const std::optional<std::string> text = module->Message(kBadExeFormat);
    if (!text.has_value()) continue;
    EXPECT_NE(text->find("%1"), std::string::npos) << *text;
    EXPECT_EQ(text, FormatMessageDirectly(0xBFF, ::GetModuleHandleA(name), kBadExeFormat));
    return;
  }
  ADD_FAILURE() << "no system module gave the text of error 193";
}

TEST(Win32ErrorTextTest, TheChainNamesTheTableThatKnowsTheCode) {
  testing::ScopedTestDirectory directory;
  EXPECT_EQ(ErrorText(os(), static_cast<HRESULT>(0xC7FF0FA5u)),
            std::string("Error: (c7ff0fa5) ") + kLibraries[0].text);
  EXPECT_EQ(ErrorText(os(), static_cast<HRESULT>(0xC7FE1F42u)),
            std::string("Error: (c7fe1f42) ") + kLibraries[1].text);
  const std::string system = "Error: (80070020) " + *os().SystemMessage(32);
  EXPECT_EQ(ErrorText(os(), static_cast<HRESULT>(0x80070020u)), system);
  EXPECT_EQ(ErrorText(os(), static_cast<HRESULT>(0xC7FD0001u)), "Unknown Error");
  EXPECT_EQ(testing::LoggedSingleLines(),
            std::string("[EXCHANGE2000 ERROR] Message: Error: (c7ff0fa5) ") + kLibraries[0].text +
                ", Code: c7ff0fa5\n" + "[EXCHANGE55 ERROR] Message: Error: (c7fe1f42) " +
                kLibraries[1].text + ", Code: c7fe1f42\n" + "[KERNEL ERROR] Message: " + system +
                ", Code: 80070020\n");
}

// ---- The log file

TEST(Win32LogTest, LinesEndInCarriageReturnAndLineFeed) {
  testing::ScopedTestDirectory directory;
  LogMessage("first %d\n", 1);
  LogMessage("second\n");
  std::ifstream in("Tarvex.log", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(raw.size(), 2 * testing::kLogPrefixLength + std::strlen("first 1\r\nsecond\r\n"));
  EXPECT_EQ(raw.substr(testing::kLogPrefixLength, 9), "first 1\r\n");
  EXPECT_EQ(raw.substr(raw.size() - 8), "second\r\n");
}

// ---- Privileges

TEST(Win32PrivilegeTest, APrivilegeTheTokenLacksIsAdjustedWithNotAllAssigned) {
  std::unique_ptr<ProcessToken> token;
  ASSERT_EQ(os().OpenProcessToken(win32::kTokenAdjustPrivileges | win32::kTokenQuery, &token),
            win32::kSuccess);
  Luid luid;
  // An administrator's token does not hold the right to create tokens.
  ASSERT_EQ(os().LookupPrivilegeValue("SeCreateTokenPrivilege", &luid), win32::kSuccess);
  bool notAllAssigned = false;
  EXPECT_EQ(token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, &notAllAssigned),
            win32::kSuccess);
  EXPECT_TRUE(notAllAssigned);
  EXPECT_EQ(EnablePrivilege(os(), "SeCreateTokenPrivilege"), kSOk);  // still S_OK, as Windows

  ASSERT_EQ(os().LookupPrivilegeValue("SeBackupPrivilege", &luid), win32::kSuccess);
  EXPECT_EQ(token->AdjustPrivilege(luid, win32::kSePrivilegeEnabled, &notAllAssigned),
            win32::kSuccess);
  EXPECT_FALSE(notAllAssigned);
}

// ---- Tarvex.dll

TEST(Win32TarvexDllTest, LoadsAndExportsTheJniEntryPointsUnderTheirPlainNames) {
  std::unique_ptr<Module> dll;
  ASSERT_EQ(os().LoadLibrary(WindowsPath(TARVEX_DLL).c_str(), &dll), win32::kSuccess)
      << "its load notification reports success";
  for (const char* name :
       {"Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_open",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_read",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_readBytes",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_skip",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_available",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_close",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileInputStream_ShutdownExchange",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_open",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_write",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_writeBytes",
        "Java_lumbra_backup_client_io_ExchangeVirtualFileOutputStream_close",
        "Java_lumbra_backup_client_io_ExchangeVirtualEnum_getInstances"}) {
    EXPECT_NE(dll->Symbol(name), nullptr) << name;
  }
  EXPECT_EQ(dll->Symbol("_Java_lumbra_backup_client_io_ExchangeVirtualEnum_getInstances@12"),
            nullptr);
  EXPECT_EQ(dll->Symbol("DllMain"), nullptr);
}

}  // namespace
}  // namespace tarvex::win32
