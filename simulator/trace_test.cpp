#include "simulator/trace.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"
#include "simulator/os_seam.h"

namespace tarvex::sim {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Trace, ALineCarriesArgumentsResultAndOuts) {
  const char16_t list[] = u"C:\\a.log\0C:\\b \"x\".log\0";
  TraceLine line("HrCall");
  line.Str("path", u"D:\\x\\priv1.edb").Str("none", static_cast<const char16_t*>(nullptr));
  line.Num("size", 16384).Hex("type", 0x20000).Multi("files", list).Signed("delta", -2);
  line.Result(static_cast<int32_t>(0xC7FF0FA5)).Num("read", 7);
  EXPECT_EQ(line.text(),
            "HrCall(path=\"D:\\x\\priv1.edb\", none=null, size=16384, type=0x20000, "
            "files=[\"C:\\a.log\", \"C:\\b \\\"x\\\".log\"], delta=-2) = 0xC7FF0FA5 read=7");
}

TEST(Trace, ConversationLinesAndClientFaultsAreAppended) {
  ScopedTempDir dir;
  {
    Trace trace(dir.path(), "ESE", 3);
    trace.Call(TraceLine("HrOne").Result(0));
    trace.ClientFault(client_fault::kFileStillOpen, "D:\\a.edb");
    trace.Close();
    trace.Call(TraceLine("HrAfterClose"));
  }
  TraceCall(dir.path(), "EDB", TraceLine("HrFree").Ptr("list", nullptr));
  std::string pid = std::to_string(os::ProcessId());
  EXPECT_EQ(ReadAll(dir.path() / "trace.log"), "ESE p" + pid +
                                                   " c3 HrOne() = 0x00000000\n"
                                                   "ESE p" +
                                                   pid +
                                                   " c3 CLIENT-FAULT file still open: D:\\a.edb\n"
                                                   "ESE p" +
                                                   pid +
                                                   " c3 HrAfterClose()\n"
                                                   "EDB p" +
                                                   pid + " c- HrFree(list=null)\n");
}

TEST(Trace, NumbersAndHandlesAreFormattedAsPrintfWould) {
  TraceLine line("HrCall");
  line.Hex("zero", 0)
      .Hex("big", 0xFEDCBA9876543210ull)
      .Ptr("handle", reinterpret_cast<void*>(0x5e3000a0))
      .Num("max", UINT64_MAX)
      .Signed("min", INT64_MIN);
  line.Result(0x1F);
  EXPECT_EQ(line.text(),
            "HrCall(zero=0x0, big=0xFEDCBA9876543210, handle=0x5e3000a0, "
            "max=18446744073709551615, min=-9223372036854775808) = 0x0000001F");
}

size_t LinesIn(const std::filesystem::path& file) {
  std::string all = ReadAll(file);
  return static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
}

// Data lines wait in memory; the next line of another kind takes them along, in order.
TEST(Trace, DataLinesReachTheFileWithTheNextOtherLine) {
  ScopedTempDir dir;
  Trace trace(dir.path(), "ESE", 4);
  trace.DataCall(TraceLine("HrRead").Num("size", 1).Result(0));
  trace.DataCall(TraceLine("HrRead").Num("size", 2).Result(0));
  EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 0u);
  trace.Call(TraceLine("HrClose").Result(0));
  std::string pid = std::to_string(os::ProcessId());
  EXPECT_EQ(ReadAll(dir.path() / "trace.log"), "ESE p" + pid +
                                                   " c4 HrRead(size=1) = 0x00000000\n"
                                                   "ESE p" +
                                                   pid +
                                                   " c4 HrRead(size=2) = 0x00000000\n"
                                                   "ESE p" +
                                                   pid + " c4 HrClose() = 0x00000000\n");
  trace.DataCall(TraceLine("HrRead").Result(0));
  trace.ClientFault(client_fault::kEndedContext, "HrRead");
  EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 5u);
}

TEST(Trace, HeldDataLinesAreWrittenAtTheCloseAndWhenTheTraceGoes) {
  ScopedTempDir dir;
  {
    Trace trace(dir.path(), "ESE", 5);
    trace.DataCall(TraceLine("HrRead").Result(0));
    trace.Close();
    EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 1u);
    trace.DataCall(TraceLine("HrAfterClose").Result(0));  // closed: written at once
    EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 2u);
  }
  {
    Trace trace(dir.path(), "ESE", 6);
    trace.DataCall(TraceLine("HrRead").Result(0));
  }
  EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 3u);
}

TEST(Trace, DataLinesAreWrittenOnceEnoughHaveGathered) {
  ScopedTempDir dir;
  Trace trace(dir.path(), "ESE", 7);
  const TraceLine line = TraceLine("HrESEBackupReadFile").Num("size", 16384).Result(0);
  size_t calls = 0;
  while (LinesIn(dir.path() / "trace.log") == 0) {
    ASSERT_LT(calls, Trace::kHeldBytes) << "never written";
    trace.DataCall(line);
    ++calls;
  }
  EXPECT_GT(calls, 1u);
  EXPECT_EQ(LinesIn(dir.path() / "trace.log"), calls);
}

TEST(Trace, DataLinesHeldLongerThanTheHoldTimeGoWithTheNextDataCall) {
  ScopedTempDir dir;
  Trace trace(dir.path(), "ESE", 8);
  trace.DataCall(TraceLine("HrRead").Result(0));
  std::this_thread::sleep_for(Trace::kHeldTime + std::chrono::milliseconds(5));
  trace.DataCall(TraceLine("HrRead").Result(0));
  EXPECT_EQ(LinesIn(dir.path() / "trace.log"), 2u);
}

}  // namespace
}  // namespace tarvex::sim
