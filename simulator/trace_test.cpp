#include "simulator/trace.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/scoped_temp_dir.h"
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
  EXPECT_EQ(ReadAll(dir.path() / "trace.log"),
            "ESE p" + pid + " c3 HrOne() = 0x00000000\n"
            "ESE p" + pid + " c3 CLIENT-FAULT file still open: D:\\a.edb\n"
            "ESE p" + pid + " c3 HrAfterClose()\n"
            "EDB p" + pid + " c- HrFree(list=null)\n");
}

}  // namespace
}  // namespace tarvex::sim
