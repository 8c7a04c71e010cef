// One library call held for seconds (an RPC to a server that does not answer) must stall
// only its own stream: other streams' opens, reads and closes, a listing and
// ShutdownExchange all finish while it is still held. Prints the times it measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engines/engine_choice.h"
#include "platform/os.h"
#include "platform/testing/scoped_test_directory.h"
#include "simulator/testing/sim_fixture.h"
#include "streams/active_backups.h"
#include "streams/backup_input_stream.h"
#include "streams/conversation_guard.h"
#include "streams/testing/doubles.h"

namespace tarvex::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char16_t kComponent[] = u"Microsoft Information Store|First Storage Group";
constexpr uint32_t kHeldMilliseconds = 4000;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(HeldCallTest, OneHeldLibraryCallStallsNoOtherStreamNorTheAbort) {
  ScopedTestDirectory directory;
  sim::testing::SimNetwork net;
  net.CreateSmall2000("SLOW");
  net.CreateSmall2000("EXCH1");
  net.Edit("SLOW", [](sim::ServerDescription& description) {
    sim::Fault held;
    held.kind = sim::FaultKind::kSlow;
    held.call = "HrESEBackupReadFile";
    held.milliseconds = kHeldMilliseconds;
    description.faults.push_back(held);
  });

  ExchangeBackupProviderFactory providers;
  Os& os = Os::Default();
  BackupInputStream held(os, providers);
  ASSERT_EQ(held.Open(false, false, u"SLOW", kComponent), kSOk);
  std::atomic<bool> heldStreamEnded{false};
  std::thread heldReader([&] {
    std::string bytes;
    (void)ReadToEnd(held, &bytes);
    heldStreamEnded = true;
  });
  // The worker has written the headers and sits in its first, held, file read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  struct Figure {
    const char* what;
    double milliseconds;
    bool whileHeld;
  };
  std::vector<Figure> figures;
  auto measure = [&](const char* what, auto&& step) {
    const Clock::time_point start = Clock::now();
    step();
    figures.push_back({what, MillisecondsSince(start), !heldStreamEnded});
  };

  BackupInputStream other(os, providers);
  measure("open of another stream",
          [&] { EXPECT_EQ(other.Open(false, false, u"EXCH1", kComponent), kSOk); });
  std::string otherBytes;
  measure("its reads to the end", [&] { EXPECT_EQ(ReadToEnd(other, &otherBytes), kSOk); });
  measure("its close", [&] { other.ClientClose(); });
  EXPECT_EQ(other.Result(), kSOk);
  EXPECT_GT(otherBytes.size(), 64u << 10);

  ComponentList components;
  measure("a listing", [&] { EXPECT_EQ(ListComponents(os, u"EXCH1", &components), kSOk); });
  EXPECT_FALSE(components.empty());

  TestOs console;
  measure("ShutdownExchange", [&] { ShutdownExchange(console); });
  EXPECT_EQ(console.Output(), (std::vector<std::string>{"Shutting down 1\n",
                                                        "Closing Microsoft Information Store\n"}));

  // The held stream waits for its own call only, then ends as aborted.
  const Clock::time_point closing = Clock::now();
  heldReader.join();
  held.ClientClose();
  EXPECT_EQ(held.Result(), kConversationEnded);
  const double heldClose = MillisecondsSince(closing);

  std::printf("one call held for %u ms:\n", kHeldMilliseconds);
  for (const Figure& figure : figures) {
    std::printf("  %-24s %8.1f ms\n", figure.what, figure.milliseconds);
    EXPECT_TRUE(figure.whileHeld) << figure.what << " waited for the held call";
  }
  std::printf("  the held stream's end   %8.1f ms after the abort\n", heldClose);
  EXPECT_TRUE(net.TraceLinesWith("SLOW", "HrESEBackupTruncateLogs(").empty());
  EXPECT_TRUE(net.TraceLinesWith("SLOW", "CLIENT-FAULT").empty());
  EXPECT_EQ(ActiveBackups::Instance().Count(), 0u);
}

}  // namespace
}  // namespace tarvex::testing
