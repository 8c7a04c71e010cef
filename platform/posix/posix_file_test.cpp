#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/os.h"
#include "platform/posix/testing/env_guard.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/unicode_text.h"

namespace tarvex::posix {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PosixFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TARVEX_NETWORK_ROOT", root_.string());
    env_.Set("COMPUTERNAME", "tarvexhost");
    fs::create_directories(root_.path() / "EXCH1" / "D$" / "exchsrvr" / "mdbdata");
    fs::create_directories(root_.path() / "TarvexHost" / "C$" / "restore");
  }

  Win32Error Open(std::u16string_view path, uint32_t disposition, uint32_t shareMode = 0,
                  std::unique_ptr<File>* file = nullptr) {
    std::unique_ptr<File> local;
    return Os::Default().CreateFile(path, win32::kGenericWrite, shareMode, disposition,
                                    win32::kFileAttributeNormal, file ? file : &local);
  }

  Win32Error Write(std::u16string_view path, const std::string& text) {
    std::unique_ptr<File> file;
    if (Win32Error e = Open(path, win32::kCreateAlways, 0, &file); e != win32::kSuccess) return e;
    uint32_t written = 0;
    return file->Write(text.data(), static_cast<uint32_t>(text.size()), &written);
  }

  ScopedTempDir root_;
  EnvGuard env_;
};

TEST_F(PosixFileTest, UncAndDrivePathsLandInTheNetworkTree) {
  ASSERT_EQ(Write(u"\\\\exch1\\d$\\EXCHSRVR\\mdbdata\\priv.edb", "unc"), win32::kSuccess);
  EXPECT_EQ(ReadWhole(root_.path() / "EXCH1/D$/exchsrvr/mdbdata/priv.edb"), "unc");
  ASSERT_EQ(Write(u"c:\\Restore\\pub.edb", "drive"), win32::kSuccess);
  EXPECT_EQ(ReadWhole(root_.path() / "TarvexHost/C$/restore/pub.edb"), "drive");
  // An existing file of another case is the same file.
  ASSERT_EQ(Write(u"C:\\RESTORE\\PUB.EDB", "again"), win32::kSuccess);
  EXPECT_EQ(ReadWhole(root_.path() / "TarvexHost/C$/restore/pub.edb"), "again");
  EXPECT_FALSE(fs::exists(root_.path() / "TarvexHost/C$/restore/PUB.EDB"));
}

TEST_F(PosixFileTest, NetworkAndPathErrorsAreWin32Errors) {
  struct {
    const char16_t* path;
    uint32_t disposition;
    Win32Error error;
  } cases[] = {
      {u"\\\\NOSERVER\\C$\\x", win32::kCreateAlways, win32::kBadNetPath},
      {u"\\\\EXCH1\\E$\\x", win32::kCreateAlways, win32::kBadNetName},
      {u"\\\\EXCH1\\D$\\nodir\\x", win32::kCreateAlways, win32::kPathNotFound},
      {u"\\\\EXCH1\\D$\\exchsrvr\\absent.edb", win32::kOpenExisting, win32::kFileNotFound},
      {u"\\\\EXCH1\\D$\\nodir\\x", win32::kOpenExisting, win32::kPathNotFound},
      {u"Q:\\x", win32::kCreateAlways, win32::kPathNotFound},
      {u"\\\\EXCH1\\D$\\exchsrvr", win32::kCreateAlways, win32::kAccessDenied},
      {u"\\\\EXCH1\\D$\\a<b", win32::kCreateAlways, win32::kInvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(Open(c.path, c.disposition), c.error);
  }
  const std::u16string tooLong = u"C:\\restore\\" + std::u16string(300, u'n');
  EXPECT_EQ(Open(tooLong, win32::kCreateAlways), win32::kFilenameExcedRange);
}

TEST_F(PosixFileTest, ParentThatIsAFileIsAMissingPath) {
  std::ofstream(root_.path() / "plain") << "x";
  EXPECT_EQ(Open(Utf8ToUtf16(root_.string() + "/plain/child"), win32::kCreateAlways),
            win32::kPathNotFound);
  EXPECT_EQ(Open(Utf8ToUtf16(root_.string() + "/plain/child"), win32::kOpenExisting),
            win32::kPathNotFound);
}

TEST_F(PosixFileTest, DispositionsActAsOnWindows) {
  const fs::path file = root_.path() / "d.txt";
  const std::u16string path = Utf8ToUtf16(file.string());
  EXPECT_EQ(Open(path, win32::kOpenExisting), win32::kFileNotFound);
  EXPECT_EQ(Open(path, kTruncateExisting), win32::kFileNotFound);
  EXPECT_EQ(Open(path, kCreateNew), win32::kSuccess);
  EXPECT_EQ(Open(path, kCreateNew), win32::kFileExists);
  std::ofstream(file) << "content";
  EXPECT_EQ(Open(path, kOpenAlways), win32::kSuccess);
  EXPECT_EQ(ReadWhole(file), "content");
  EXPECT_EQ(Open(path, win32::kOpenExisting), win32::kSuccess);
  EXPECT_EQ(ReadWhole(file), "content");
  EXPECT_EQ(Open(path, kTruncateExisting), win32::kSuccess);
  EXPECT_EQ(ReadWhole(file), "");
  EXPECT_EQ(Open(path, 0), win32::kInvalidParameter);
  EXPECT_EQ(Open(path, 6), win32::kInvalidParameter);
}

// Another holder may be anyone with the file locked: here a descriptor of this same process,
// as the simulated store holds its database files.
TEST_F(PosixFileTest, FileLockedThroughAnotherDescriptorIsNotTouched) {
  const fs::path file = root_.path() / "EXCH1/D$/exchsrvr/mdbdata/priv.edb";
  std::ofstream(file) << "database";
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Write(u"\\\\EXCH1\\D$\\exchsrvr\\mdbdata\\priv.edb", "overwritten"),
            win32::kSharingViolation);
  EXPECT_EQ(ReadWhole(file), "database");
  close(fd);
  EXPECT_EQ(Write(u"\\\\EXCH1\\D$\\exchsrvr\\mdbdata\\priv.edb", "overwritten"), win32::kSuccess);
  EXPECT_EQ(ReadWhole(file), "overwritten");
}

TEST_F(PosixFileTest, SharedOpensMayCoexistButExcludeAnExclusiveOne) {
  const std::u16string path = Utf8ToUtf16((root_.path() / "shared.log").string());
  std::unique_ptr<File> first, second, exclusive;
  ASSERT_EQ(
      Open(path, win32::kCreateAlways, win32::kFileShareRead | win32::kFileShareWrite, &first),
      win32::kSuccess);
  EXPECT_EQ(
      Open(path, win32::kOpenExisting, win32::kFileShareRead | win32::kFileShareWrite, &second),
      win32::kSuccess);
  EXPECT_EQ(Open(path, win32::kOpenExisting, 0, &exclusive), win32::kSharingViolation);
}

TEST_F(PosixFileTest, WriteThroughAReadOnlyHandleIsRefused) {
  const fs::path file = root_.path() / "ro.txt";
  std::ofstream(file) << "x";
  std::unique_ptr<File> handle;
  ASSERT_EQ(Os::Default().CreateFile(Utf8ToUtf16(file.string()), win32::kGenericRead,
                                     win32::kFileShareRead, win32::kOpenExisting,
                                     win32::kFileAttributeNormal, &handle),
            win32::kSuccess);
  uint32_t written = 7;
  EXPECT_EQ(handle->Write("y", 1, &written), win32::kAccessDenied);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ReadWhole(file), "x");
}

TEST_F(PosixFileTest, AttributesMarkDevicesAndFollowThePathRules) {
  uint32_t attributes = 0;
  ASSERT_EQ(Os::Default().GetFileAttributes("/dev/null", &attributes), win32::kSuccess);
  EXPECT_EQ(attributes, win32::kFileAttributeDevice);
  const fs::path fifo = root_.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(Os::Default().GetFileAttributes(fifo.c_str(), &attributes), win32::kSuccess);
  EXPECT_EQ(attributes, win32::kFileAttributeDevice);

  std::ofstream(root_.path() / "EXCH1/D$/exchsrvr/bin.dll") << "x";
  ASSERT_EQ(Os::Default().GetFileAttributes("\\\\exch1\\D$\\exchsrvr\\BIN.DLL", &attributes),
            win32::kSuccess);
  EXPECT_EQ(attributes, win32::kFileAttributeNormal);
  ASSERT_EQ(Os::Default().GetFileAttributes("\\\\exch1\\D$\\exchsrvr", &attributes),
            win32::kSuccess);
  EXPECT_EQ(attributes, win32::kFileAttributeDirectory);
  EXPECT_EQ(Os::Default().GetFileAttributes("\\\\nobody\\D$\\x", &attributes), win32::kBadNetPath);
  EXPECT_EQ(Os::Default().GetFileAttributes("\\\\exch1\\D$\\exchsrvr\\x\\y", &attributes),
            win32::kPathNotFound);
  EXPECT_EQ(Os::Default().GetFileAttributes("\\\\exch1\\D$\\exchsrvr\\y", &attributes),
            win32::kFileNotFound);
}

TEST_F(PosixFileTest, OpeningAFifoDoesNotWaitForAPartner) {
  const fs::path fifo = root_.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::unique_ptr<File> handle;
  EXPECT_EQ(Os::Default().CreateFile(Utf8ToUtf16(fifo.string()), win32::kGenericRead, 0,
                                     win32::kOpenExisting, 0, &handle),
            win32::kSuccess);
}

// ---- The log: no link, device or FIFO, never handed to a child

class PosixLogTest : public ::testing::Test {
 protected:
  testing::ScopedTestDirectory directory_;
};

TEST_F(PosixLogTest, LinksDevicesAndFifosAreRefusedWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  int reader = -1;
  const Case cases[] = {
      {"a link to the null device", [] { fs::create_symlink("/dev/null", "Tarvex.log"); }},
      {"a link to a missing file", [] { fs::create_symlink("elsewhere.log", "Tarvex.log"); }},
      {"a FIFO without a reader", [] { ASSERT_EQ(mkfifo("Tarvex.log", 0600), 0); }},
      {"a FIFO with a reader",
       [&reader] {
         ASSERT_EQ(mkfifo("Tarvex.log", 0600), 0);
         reader = open("Tarvex.log", O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    std::unique_ptr<File> log;
    EXPECT_EQ(Os::Default().OpenLog("Tarvex.log", &log), win32::kAccessDenied);
    EXPECT_FALSE(log);
    EXPECT_FALSE(fs::exists("elsewhere.log"));
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the reader";
      close(reader);
      reader = -1;
    }
    fs::remove("Tarvex.log");
  }
}

TEST_F(PosixLogTest, TheLogIsClosedOnExec) {
  std::unique_ptr<File> log;
  ASSERT_EQ(Os::Default().OpenLog("Tarvex.log", &log), win32::kSuccess);
  const fs::path target = fs::canonical("Tarvex.log");
  int found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != target) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_APPEND, 0);
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace tarvex::posix
