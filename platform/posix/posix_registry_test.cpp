#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os.h"
#include "platform/posix/testing/env_guard.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/unicode_text.h"

namespace tarvex::posix {
namespace {

constexpr char kSetup[] = "SOFTWARE\\Microsoft\\Exchange\\Setup";

struct Read {
  Win32Error error = win32::kSuccess;
  uint32_t type = 0;
  std::string data;
};

class PosixRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("TARVEX_REGISTRY", file_.string()); }

  void WriteFile(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }

  void WriteV5(const std::string& body) {
    WriteFile("Windows Registry Editor Version 5.00\r\n\r\n" + body);
  }

  Win32Error Open(const char* subKey, std::unique_ptr<RegistryKey>* key) {
    return Os::Default().OpenLocalMachineKey(subKey, win32::kKeyRead, key);
  }

  Read Query(const char* subKey, const char* name, uint32_t bufferSize = 1024) {
    Read result;
    std::unique_ptr<RegistryKey> key;
    result.error = Open(subKey, &key);
    if (result.error != win32::kSuccess) return result;
    std::string buffer(bufferSize, '\x7f');
    uint32_t size = bufferSize;
    result.error = key->QueryValue(name, &result.type, buffer.data(), &size);
    if (result.error == win32::kSuccess) result.data = buffer.substr(0, size);
    return result;
  }

  ScopedTempDir dir_;
  std::filesystem::path file_ = dir_.path() / "registry.reg";
  EnvGuard env_;
};

TEST_F(PosixRegistryTest, ReadsEachValueKind) {
  WriteV5(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n"
      "\"ExchangeServerAdmin\"=\"D:\\\\Exch\\\\ \\\"quoted\\\"\"\r\n"
      "@=\"default\"\r\n"
      "\"Count\"=dword:0000001f\r\n"
      "\"Blob\"=hex:00,01,fe,FF\r\n"
      "\"NoTerminator\"=hex(1):44,00,3a,00,5c,00\r\n"
      "\"OnlyTerminator\"=hex(1):00,00\r\n"
      "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      "\"Umlaut\"=\"\xc3\xa4\"\r\n"
      "\"Empty\"=hex:\r\n"
      "\"Other\"=hex(b):01,00,00,00,00,00,00,00\r\n");
  struct {
    const char* name;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"ExchangeServerAdmin", win32::kRegSz, std::string("D:\\Exch\\ \"quoted\"\0", 18)},
      {"", win32::kRegSz, std::string("default\0", 8)},
      {nullptr, win32::kRegSz, std::string("default\0", 8)},
      {"Count", win32::kRegDword, std::string("\x1f\0\0\0", 4)},
      {"Blob", win32::kRegBinary, std::string("\x00\x01\xfe\xff", 4)},
      {"NoTerminator", win32::kRegSz, "D:\\"},
      {"OnlyTerminator", win32::kRegSz, std::string(1, '\0')},
      {"Expand", win32::kRegExpandSz, std::string("%X%\0", 4)},
      {"Multi", win32::kRegMultiSz, std::string("a\0b\0\0", 5)},
      {"Umlaut", win32::kRegSz, std::string("\xc3\xa4\0", 3)},  // narrow bytes: UTF-8
      {"Empty", win32::kRegBinary, ""},
      {"Other", 0xb, std::string("\x01\0\0\0\0\0\0\0", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    Read read = Query(kSetup, c.name);
    ASSERT_EQ(read.error, win32::kSuccess);
    EXPECT_EQ(read.type, c.type);
    EXPECT_EQ(read.data, c.data);
  }
}

TEST_F(PosixRegistryTest, SmallBufferGivesMoreDataWithTheSize) {
  WriteV5(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n"
      "\"AdminDest\"=\"C:\\\\exchsrvr\"\r\n");
  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(Open(kSetup, &key), win32::kSuccess);
  char buffer[16] = {};
  uint32_t size = 5;
  uint32_t type = 0;
  EXPECT_EQ(key->QueryValue("AdminDest", &type, buffer, &size), win32::kMoreData);
  EXPECT_EQ(size, 12u);  // "C:\exchsrvr" and its terminator
  size = 0;
  EXPECT_EQ(key->QueryValue("AdminDest", &type, nullptr, &size), win32::kSuccess);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, win32::kRegSz);
  size = 12;
  EXPECT_EQ(key->QueryValue("AdminDest", &type, buffer, &size), win32::kSuccess);
  EXPECT_STREQ(buffer, "C:\\exchsrvr");
  EXPECT_EQ(key->QueryValue("AdminDest", &type, buffer, nullptr), win32::kInvalidParameter);
}

TEST_F(PosixRegistryTest, MissingKeysAndValuesAreFileNotFound) {
  WriteV5("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n\"A\"=\"1\"\r\n");
  EXPECT_EQ(Query("SOFTWARE\\Microsoft\\Exchange\\Absent", "A").error, win32::kFileNotFound);
  EXPECT_EQ(Query(kSetup, "B").error, win32::kFileNotFound);
  EXPECT_EQ(Query(kSetup, "A").error, win32::kSuccess);
  // Keys above a section exist too, as they must for the section's key to be there.
  EXPECT_EQ(Query("SOFTWARE\\Microsoft", "A").error, win32::kFileNotFound);
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(Open("SOFTWARE\\Microsoft", &key), win32::kSuccess);
}

TEST_F(PosixRegistryTest, KeyAndValueNamesMatchWithoutRegardToCase) {
  WriteV5(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n"
      "\"ExchangeServerAdmin\"=\"x\"\r\n");
  Read read = Query("software\\MICROSOFT\\exchange\\setup", "exchangeserveradmin");
  EXPECT_EQ(read.error, win32::kSuccess);
  EXPECT_EQ(read.data, std::string("x\0", 2));
  EXPECT_EQ(Query("\\SOFTWARE\\Microsoft\\Exchange\\Setup\\", "EXCHANGESERVERADMIN").error,
            win32::kSuccess);
}

TEST_F(PosixRegistryTest, Utf16FileWithByteOrderMarkIsRead) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n"
      "\"AdminDest\"=\"C:\\\\\xc3\xa9t\xc3\xa9\"\r\n";
  std::u16string wide = Utf8ToUtf16(text);
  std::string bytes = "\xff\xfe";
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  WriteFile(bytes);
  Read read = Query(kSetup, "AdminDest");
  ASSERT_EQ(read.error, win32::kSuccess);
  EXPECT_EQ(read.data, std::string("C:\\\xc3\xa9t\xc3\xa9\0", 9));
}

TEST_F(PosixRegistryTest, Regedit4FilesContinuationsCommentsAndDeletions) {
  WriteFile(
      "REGEDIT4\n"
      "\n"
      "; a comment\n"
      "[HKEY_CURRENT_USER\\Software\\Ignored]\n"
      "\"AdminDest\"=\"not here\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\n"
      "\"Long\"=hex:01,02,\\\n"
      "  03,04\n"
      "\"Narrow\"=hex(2):41,42,00\n"
      "\"Gone\"=\"x\"\n"
      "\"Gone\"=-\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dropped\\Child]\n"
      "\"A\"=\"1\"\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dropped]\n");
  Read read = Query(kSetup, "Long");
  ASSERT_EQ(read.error, win32::kSuccess);
  EXPECT_EQ(read.data, "\x01\x02\x03\x04");
  read = Query(kSetup, "Narrow");
  ASSERT_EQ(read.error, win32::kSuccess);
  EXPECT_EQ(read.type, win32::kRegExpandSz);
  EXPECT_EQ(read.data, std::string("AB\0", 3));
  EXPECT_EQ(Query(kSetup, "Gone").error, win32::kFileNotFound);
  EXPECT_EQ(Query(kSetup, "AdminDest").error, win32::kFileNotFound);
  EXPECT_EQ(Query("SOFTWARE\\Dropped\\Child", "A").error, win32::kFileNotFound);
}

TEST_F(PosixRegistryTest, NoFileOrNoVariableIsAnEmptyRegistry) {
  EXPECT_EQ(Query(kSetup, "AdminDest").error, win32::kFileNotFound);  // not written yet
  env_.Unset("TARVEX_REGISTRY");
  EXPECT_EQ(Query(kSetup, "AdminDest").error, win32::kFileNotFound);
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(Open("SOFTWARE", &key), win32::kFileNotFound);
}

TEST_F(PosixRegistryTest, FileIsReadAgainAtEachOpen) {
  WriteV5("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n\"V\"=\"one\"\r\n");
  std::unique_ptr<RegistryKey> held;
  ASSERT_EQ(Open(kSetup, &held), win32::kSuccess);
  WriteV5("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\r\n\"V\"=\"two\"\r\n");
  EXPECT_EQ(Query(kSetup, "V").data, std::string("two\0", 4));
  char buffer[8];
  uint32_t size = sizeof buffer;
  ASSERT_EQ(held->QueryValue("V", nullptr, buffer, &size), win32::kSuccess);
  EXPECT_EQ(std::string(buffer, size), std::string("one\0", 4));  // an open key keeps its view
}

TEST_F(PosixRegistryTest, MalformedFileIsAnEmptyRegistryReportedOnceOnStandardError) {
  const std::string cases[] = {
      "Not a registry file\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=\"1\"\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=dword:xyz\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=\"unterminated\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=hex:1,zz\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=hex(1:00\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\nA=\"1\"\r\n",
      "REGEDIT4\r\n\"A\"=\"outside any key\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n",
      "REGEDIT4\r\n[HKEY_NOWHERE\\SOFTWARE]\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\r\n",
      "\xff\xfe\x52",  // UTF-16 cut in the middle of a unit
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    WriteFile(cases[i]);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<RegistryKey> key;
    EXPECT_EQ(Open("SOFTWARE", &key), win32::kFileNotFound);
    EXPECT_EQ(Open("SOFTWARE", &key), win32::kFileNotFound);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line for both opens
  }
}

}  // namespace
}  // namespace tarvex::posix
