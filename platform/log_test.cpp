/*
 * Runs the logger against a real "Tarvex.log" in the current directory and reads the file back.
 * The tests cover the time prefix, whole lines under concurrent callers, escaped names and lines
 * dropped on failure. Those on the normal path go through LogMessage and the default Os, while the
 * last one hands LogLine an Os that fails on demand.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/fault_injecting_os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/unicode_text.h"

namespace tarvex {
namespace {

class LogFileTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this lives for exactly one test.
  testing::ScopedTestDirectory directory_;
};

using testing::HasTimePrefix;
using testing::ReadLog;
using testing::SplitLines;

TEST_F(LogFileTest, AppendsLinesWithTheUtcTimePrefix) {
  LogMessage("HrESEBackupOpenFile failed %08x\n", static_cast<int32_t>(0xC7FF0001u));
  LogMessage("second %ls\n", u"line");
  std::string log = ReadLog();
  std::vector<std::string> lines = SplitLines(log);
  ASSERT_EQ(lines.size(), 2u) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_TRUE(HasTimePrefix(lines[0])) << lines[0];
  // The prefix takes 22 characters: 10 for the date, a space, 8 for the time and 3 for " - ".
  EXPECT_EQ(lines[0].substr(22), "HrESEBackupOpenFile failed c7ff0001");
  EXPECT_TRUE(HasTimePrefix(lines[1])) << lines[1];
  EXPECT_EQ(lines[1].substr(22), "second line");
}

TEST_F(LogFileTest, AddsNoLineEndOfItsOwn) {
  LogMessage("no end");
  LogMessage("%s", "");
  std::string log = ReadLog();
  EXPECT_EQ(log.find('\n'), std::string::npos) << log;
  // Two prefixes and the six characters of "no end": an empty text still writes its prefix.
  EXPECT_EQ(log.size(), 2 * testing::kLogPrefixLength + 6) << log;
  EXPECT_TRUE(HasTimePrefix(log)) << log;
  EXPECT_EQ(log.substr(testing::kLogPrefixLength, 6), "no end");
}

TEST_F(LogFileTest, UnopenableLogDropsTheLineSilently) {
  // OpenLog refuses a directory, so one under the log's name makes the open fail without fault
  // injection.
  std::filesystem::create_directory("Tarvex.log");
  LogMessage("lost %d\n", 1);
  EXPECT_TRUE(std::filesystem::is_directory("Tarvex.log"));
  EXPECT_TRUE(std::filesystem::is_empty("Tarvex.log"));
}

TEST_F(LogFileTest, ConcurrentCallersNeverMixLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &payload] {
      for (int i = 0; i < kLines; ++i) LogMessage("thread %d line %d %s\n", t, i, payload);
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = SplitLines(ReadLog());
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(HasTimePrefix(line)) << line;
    int t = -1;
    int i = -1;
    // Holds the 300-character payload whole; %399s leaves room for the terminator.
    char rest[400] = {};
    ASSERT_EQ(std::sscanf(line.c_str() + 22, "thread %d line %d %399s", &t, &i, rest), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(rest, payload) << line;
    // A thread's LogMessage returns only after its write, so its line i comes before its line i +
    // 1. The order between threads is left open.
    EXPECT_EQ(i, next[t]++) << line;  // each thread's lines whole and in its own order
  }
  int count = static_cast<int>(lines.size());
  // The loop can't notice lines missing from a thread's end; the total of 8 * 200 = 1600 does.
  EXPECT_EQ(count, kThreads * kLines);
}

// A name from Java or from a stream cannot end its line or begin a forged one; the format's
// own line breaks and the error texts (narrow strings) stay as they are.
TEST_F(LogFileTest, ControlCharactersInNamesAreWrittenEscaped) {
  struct Case {
    std::u16string name;
    const char* shown;
  };
  const Case cases[] = {
      {u"E00.log\r\n2026-01-01 00:00:00 - Databases successfully restored.",
       "E00.log\\r\\n2026-01-01 00:00:00 - Databases successfully restored."},
      {u"tab\there", "tab\\there"},
      {u"bell\x07 del\x7F nel\u0085 esc\x1B", "bell\\x07 del\\x7f nel\\x85 esc\\x1b"},
      {u"C:\\Program Files\\Exchsrvr\\Gr\u00FC\u00DFe.log",
       "C:\\Program Files\\Exchsrvr\\Gr\xC3\xBC\xC3\x9F"
       "e.log"},
  };
  for (const Case& c : cases) {
    testing::ClearLog();
    // LogLine puts one prefix before the whole text, so the line after the format's own break has
    // none; the expected text marks that line with '!'.
    LogMessage("Unable to open file %ls for restore.\n%s\n", c.name,
               "Error: (80070005) Access is denied.");
    EXPECT_EQ(testing::LoggedSingleLines(), std::string("Unable to open file ") + c.shown +
                                                " for restore.\n!" +
                                                "Error: (80070005) Access is denied.\n");
    // Only the log escapes: an exception text or a verdict keeps the name.
    EXPECT_EQ(FormatText("%ls", {c.name}), Utf16ToUtf8(c.name));
  }
}

TEST_F(LogFileTest, ALogThatCannotBeOpenedOrWrittenLosesOnlyTheLine) {
  FaultInjectingOs os(Os::Default());
  os.FailOnce(OsOperation::kOpenLog, win32::kSharingViolation);
  LogLine(os, "lost\n");
  EXPECT_FALSE(std::filesystem::exists("Tarvex.log"));
  // This time the open succeeds and the write fails; LogLine ignores the write's result, so the
  // caller notices nothing.
  os.FailOnce(OsOperation::kFileWrite, win32::kDiskFull);
  LogLine(os, "lost too\n");
  LogLine(os, "kept\n");
  EXPECT_EQ(testing::LoggedSingleLines(), "kept\n");
  // One open for each of the three lines: the failed open isn't retried, and neither failure keeps
  // a later line from being tried.
  EXPECT_EQ(os.Calls(OsOperation::kOpenLog), 3u);
}

}  // namespace
}  // namespace tarvex
