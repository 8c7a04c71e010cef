/*
 * Drives ShutdownExchange against BackupInputStream objects whose providers are scripted, then
 * checks the lines it prints and the result each aborted stream ends with. A scripted step can
 * signal a promise from its worker thread, so that the abort comes at a known point of the backup.
 * The streams and the console use separate TestOs objects, which keeps the printed lines apart
 * from what the streams do. ActiveBackups::Instance() is shared by all tests here, so a stream
 * must be driven to its end before the next test counts members.
 */
#include "streams/active_backups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "streams/testing/doubles.h"

namespace tarvex::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// A step that waits for an abort, then finds the conversation closed, as a provider does at
// its next library call.
HRESULT WaitForAbort(ScriptedBackupProvider& provider, std::promise<void>* running) {
  // Set before the wait, so the test thread learns that the worker has reached this step. A
  // promise takes one value only, so two workers can't share one.
  running->set_value();
  provider.WaitUntilAborted();
  // The abort makes the guard refuse this call; the kSOk below is reached only if the guard still
  // admits it.
  auto call = provider.guard().Call();
  if (!call) return kConversationEnded;
  return kSOk;
}

// The match covers the whole output, so a backup left registered by an earlier test would fail
// here too.
TEST(ShutdownExchangeTest, WithoutBackupsPrintsZeroAndNothingElse) {
  TestOs os;
  ShutdownExchange(os);
  EXPECT_THAT(os.Output(), ElementsAre("Shutting down 0\n"));
}

TEST(ShutdownExchangeTest, AbortsARunningBackupWhoseCloseReportsTheFailure) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  std::promise<void> running;
  // Prepare cuts "First Storage Group|SG1" at the bar, which is why the closing line below names
  // the service part alone.
  providers.exchange2000.prepare = [](ScriptedBackupProvider& provider) {
    std::u16string instance;
    return provider.stream().CutComponentName(&instance);
  };
  providers.exchange2000.backup = [&](ScriptedBackupProvider& provider) {
    return WaitForAbort(provider, &running);
  };
  BackupInputStream stream(os, providers);
  ASSERT_EQ(stream.Open(false, false, u"SERVER", u"First Storage Group|SG1"), kSOk);
  // Open waits for Prepare only. The backup step runs after the version word is written, so from
  // here on its four bytes are in the pipe when the abort shuts the write end.
  running.get_future().wait();
  EXPECT_EQ(ActiveBackups::Instance().Count(), 1u);

  TestOs console;
  ShutdownExchange(console);
  EXPECT_THAT(console.Output(), ElementsAre("Shutting down 1\n", "Closing First Storage Group\n"));

  // The Java side still reads what was written, then the end, and close reports the abort.
  std::string bytes;
  EXPECT_EQ(ReadToEnd(stream, &bytes), kSOk);
  // The length is explicit because the literal holds NULs; without it the string would end after
  // two bytes.
  EXPECT_EQ(bytes, std::string("\xD0\x07\x00\x00", 4));
  stream.ClientClose();
  // The read above reached the end, but the abort decided first and ClientClose can't turn that
  // into a commit.
  EXPECT_EQ(stream.Result(), kConversationEnded);
  EXPECT_EQ(providers.events.CountOf("end 2000 false"), 1u);
  EXPECT_THAT(providers.events.Events(), Not(Contains("end 2000 true")));
  EXPECT_EQ(ActiveBackups::Instance().Count(), 0u);
  const auto lines = LogLines();
  EXPECT_EQ(lines, CloseLogLines(os, kConversationEnded));
}

// A worker that has put the whole stream into the pipe waits for the client's close; an
// abort wakes it, and even a client that read to the end then gets the failure.
TEST(ShutdownExchangeTest, WakesAWorkerWaitingForTheCommitAndNothingCommits) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
    return provider.stream().WriteExact("abc", 3);
  };
  BackupInputStream stream(os, providers);
  ASSERT_EQ(stream.Open(false, false, u"SERVER", u"Service|SG"), kSOk);
  std::string bytes;
  // The end shows only once the worker has closed its write end in AwaitCommit, so it now waits,
  // or is about to, for a decision. A ClientClose at this point would commit.
  ASSERT_EQ(ReadToEnd(stream, &bytes), kSOk);
  EXPECT_EQ(bytes, std::string("\xD0\x07\x00\x00", 4) + "abc");

  TestOs console;
  ShutdownExchange(console);
  // No Prepare script cuts the name here, so it is printed with its bar.
  EXPECT_THAT(console.Output(), ElementsAre("Shutting down 1\n", "Closing Service|SG\n"));
  // The worker ends by itself, before any close.
  while (ActiveBackups::Instance().Count() != 0) std::this_thread::yield();
  EXPECT_EQ(providers.events.CountOf("end 2000 false"), 1u);
  stream.ClientClose();
  EXPECT_EQ(stream.Result(), kConversationEnded);
  EXPECT_THAT(providers.events.Events(), Not(Contains("end 2000 true")));
}

TEST(ShutdownExchangeTest, AbortsAPrepareSoTheStartFails) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  std::promise<void> running;
  providers.exchange2000.prepare = [&](ScriptedBackupProvider& provider) {
    return WaitForAbort(provider, &running);
  };
  BackupInputStream stream(os, providers);
  HRESULT start = kSOk;
  // Open blocks until Prepare returns, and Prepare waits for the abort. Called on the test thread
  // it would never let ShutdownExchange run. `start` is read only after the join.
  std::thread opener([&] { start = stream.Open(false, false, u"SERVER", u"Service|SG2"); });
  running.get_future().wait();

  TestOs console;
  ShutdownExchange(console);
  opener.join();
  EXPECT_EQ(start, kConversationEnded);
  EXPECT_THAT(console.Output(), ElementsAre("Shutting down 1\n", "Closing Service|SG2\n"));
  stream.ClientClose();
  // A failed start ends the conversation without entering the backup step.
  EXPECT_EQ(providers.events.CountOf("backup 2000"), 0u);
}

TEST(ShutdownExchangeTest, VisitsEveryLiveBackup) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  std::promise<void> running[2];
  int next = 0;  // the workers start one after the other: each Open waits for its Prepare
  providers.exchange2000.backup = [&](ScriptedBackupProvider& provider) {
    std::promise<void>* mine = nullptr;
    {
      // The Opens are ordered, but the two backup steps may overlap. The lock keeps next++ from
      // handing the same promise to both workers, and being static it is one lock for every call
      // of the lambda.
      static std::mutex mutex;
      std::lock_guard<std::mutex> lock(mutex);
      mine = &running[next++];
    }
    return WaitForAbort(provider, mine);
  };
  BackupInputStream first(os, providers);
  BackupInputStream second(os, providers);
  ASSERT_EQ(first.Open(false, false, u"SERVER", u"A|1"), kSOk);
  ASSERT_EQ(second.Open(false, false, u"SERVER", u"B|2"), kSOk);
  running[0].get_future().wait();
  running[1].get_future().wait();

  TestOs console;
  ShutdownExchange(console);
  const std::vector<std::string> output = console.Output();
  ASSERT_EQ(output.size(), 3u);
  EXPECT_EQ(output[0], "Shutting down 2\n");
  // Only the heading has a fixed place; the order in which the backups are visited is left open.
  EXPECT_THAT(std::vector<std::string>(output.begin() + 1, output.end()),
              UnorderedElementsAre("Closing A|1\n", "Closing B|2\n"));
  first.ClientClose();
  second.ClientClose();
  EXPECT_EQ(first.Result(), kConversationEnded);
  EXPECT_EQ(second.Result(), kConversationEnded);
}

TEST(ActiveBackupsTest, MembershipHasNoDuplicatesAndLeavingTwiceIsHarmless) {
  TestOs os;
  ScriptedBackupProviders providers;
  BackupInputStream stream(os, providers);
  EventLog events;
  // The provider is made by hand on a stream that is never opened, so no worker joins or leaves
  // while the members are counted.
  ScriptedBackupProvider provider(stream, BackupScript{}, "test", events);
  ActiveBackups& active = ActiveBackups::Instance();
  // Counts are compared with this value, so the test doesn't need an empty registry.
  const size_t before = active.Count();
  active.Join(provider);
  active.Join(provider);
  EXPECT_EQ(active.Count(), before + 1);
  active.Leave(provider);
  active.Leave(provider);
  EXPECT_EQ(active.Count(), before);
}

// Many backups starting, running and ending while aborts come from another thread; run
// under ThreadSanitizer this checks the locking of ActiveBackups and of the guards.
TEST(ShutdownExchangeTest, AbortsRacingWithBackupsLeaveEveryStreamConsistent) {
  ScopedTestDirectory directory;
  TestOs os;
  ScriptedBackupProviders providers;
  // Cutting the name while the aborter may be printing it exercises the lock that CutComponentName
  // takes.
  providers.exchange2000.prepare = [](ScriptedBackupProvider& provider) {
    std::u16string instance;
    return provider.stream().CutComponentName(&instance);
  };
  providers.exchange2000.backup = [](ScriptedBackupProvider& provider) {
    for (int piece = 0; piece < 50; ++piece) {
      {
        // The inner block ends the guarded call before the pipe write starts.
        auto call = provider.guard().Call();
        if (!call) return kConversationEnded;
      }
      HRESULT hr = provider.stream().WriteExact("piece", 5);
      if (Failed(hr)) return hr;
    }
    return kSOk;
  };

  std::atomic<bool> done{false};
  std::thread aborter([&] {
    TestOs console;
    while (!done) ShutdownExchange(console);
  });
  std::vector<std::thread> clients;
  std::atomic<int> unexpected{0};
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        BackupInputStream stream(os, providers);
        HRESULT start = stream.Open(false, false, u"SERVER", u"Service|Group");
        std::string bytes;
        // An abort may hit Prepare, so a failed start is no error. After a good start the read
        // must reach the end even when aborted, since an abort leaves the client's end readable.
        if (Succeeded(start) && Failed(ReadToEnd(stream, &bytes))) ++unexpected;
        stream.ClientClose();
        HRESULT result = stream.Result();
        if (result != kSOk && result != kConversationEnded) ++unexpected;
        // A committed stream must be complete: 4 bytes of version word and 50 pieces of 5 make
        // 254. An aborted one may stop at any length.
        if (result == kSOk && bytes.size() != 4 + 50 * 5) ++unexpected;
      }
    });
  }
  for (auto& client : clients) client.join();
  // Set after the clients have joined, so that aborts keep coming until the last backup has ended.
  done = true;
  aborter.join();
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(ActiveBackups::Instance().Count(), 0u);
}

}  // namespace
}  // namespace tarvex::testing
