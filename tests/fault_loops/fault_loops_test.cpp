// Every failure road walked: each road of the product run once clean, then once for every
// library call failed alone and failed from there on, and once for every call of the OS
// interface likewise. Each run must fail (or, where the product does not use a call's
// result, succeed soundly), leave no conversation, list, thread or descriptor behind,
// truncate no log unless it succeeded, end within a bound, and log the failure where the
// product logs it. Each road prints one line of figures for tests/fault_report.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "platform/fault_injecting_os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "tests/fault_loops/pending_mends.h"
#include "tests/fault_loops/roads.h"

namespace tarvex::faultloops {
namespace {

// Generous: a clean run of these small servers takes tens of milliseconds.
constexpr std::chrono::seconds kBound{30};

struct Figures {
  size_t runs = 0;
  size_t falseSuccesses = 0;
  size_t leaks = 0;
  size_t hangs = 0;
  size_t truncations = 0;
  size_t soundSuccesses = 0;  // successes where the product may go on (checked sound)
  size_t pending = 0;         // cases that hold once a mend of pending_mends.h lands
};

void Print(const char* loop, const std::string& road, const Figures& f, double seconds) {
  std::printf(
      "fault-loop %s | %s | runs %zu | false successes %zu | leaks %zu | hangs %zu | "
      "truncations without success %zu | sound successes %zu | pending %zu | %.1f s\n",
      loop, road.c_str(), f.runs, f.falseSuccesses, f.leaks, f.hangs, f.truncations,
      f.soundSuccesses, f.pending, seconds);
  std::fflush(stdout);
}

std::string Hex(uint32_t code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", code);
  return text;
}

class FaultLoopTest : public ::testing::TestWithParam<Road> {
 protected:
  // One run with faults already placed: the checks that every loop makes. `what` names the
  // fault; `mayStillSucceed` says whether the product may go on past it.
  Outcome CheckedRun(Os& os, const std::string& what, bool mayStillSucceed, Figures* figures,
                     const std::set<std::string>& failed = {}) {
    const Road& road = GetParam();
    const ProcessResources before = ProcessResources::Now();
    Outcome outcome;
    ++figures->runs;
    if (!EndsWithin(kBound, [&] { outcome = runner_.Run(road, os); })) {
      ++figures->hangs;
      std::fprintf(stderr, "HANG: %s, %s: no end within %lld s\n", road.name.c_str(), what.c_str(),
                   static_cast<long long>(kBound.count()));
      std::fflush(stderr);
      std::_Exit(1);  // the hung run still uses this test's objects
    }
    // A thread that was just joined may still show for a moment.
    ProcessResources after = ProcessResources::Now();
    for (int wait = 0;
         wait < 100 && (after.threads != before.threads ||
                        after.descriptors != before.descriptors || after.vendorLibraries != 0);
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      after = ProcessResources::Now();
    }
    if (after.threads != before.threads || after.descriptors != before.descriptors ||
        after.vendorLibraries != 0) {
      ++figures->leaks;
      ADD_FAILURE() << road.name << ", " << what << ": threads " << before.threads << " -> "
                    << after.threads << ", descriptors " << before.descriptors << " -> "
                    << after.descriptors << ", vendor libraries still loaded "
                    << after.vendorLibraries;
    }
    const Leftovers left = runner_.LeftBehind(road, outcome, failed);
    if (!left.leaks.empty()) {
      ++figures->leaks;
      ADD_FAILURE() << road.name << ", " << what << ": left behind "
                    << ::testing::PrintToString(left.leaks);
    }
    if (!left.truncations.empty() && left.truncatedBeforeTheEnd && !kEndAfterTruncationSucceeds) {
      ++figures->pending;
    } else if (!left.truncations.empty()) {
      ++figures->truncations;
      ADD_FAILURE() << road.name << ", " << what << ": failed with " << Hex(outcome.result)
                    << " but truncated " << ::testing::PrintToString(left.truncations);
    }
    if (outcome.success) {
      std::string why;
      const bool sound = runner_.Sound(road, outcome, &why);
      if (mayStillSucceed && sound) {
        ++figures->soundSuccesses;
      } else {
        ++figures->falseSuccesses;
        ADD_FAILURE() << road.name << ", " << what << ": reported success"
                      << (sound ? "" : ", unsoundly: " + why);
      }
    }
    return outcome;
  }

  testing::ScopedTestDirectory directory_;  // Tarvex.log is this test's own
  RoadRunner runner_;
};

using VendorFaultLoop = FaultLoopTest;

// Whether the run fails only the conversation's end, after the clean run's truncation of the
// logs: the backup is committed by then, so the run may succeed (soundly, with the failure
// in the log).
bool FailsOnlyTheEndAfterTheTruncation(const std::vector<VendorCall>& calls, size_t index,
                                       const std::set<std::string>& failed) {
  static const std::set<std::string> ends = {"HrESEBackupInstanceEnd", "HrESEBackupEnd",
                                             "HrBackupEnd"};
  bool truncated = false;
  for (size_t i = 0; i < index; ++i) {
    truncated = truncated || calls[i].name == "HrESEBackupTruncateLogs" ||
                calls[i].name == "HrBackupTruncateLogs";
  }
  return truncated && std::all_of(failed.begin(), failed.end(),
                                  [](const std::string& call) { return ends.contains(call); });
}

TEST_P(VendorFaultLoop, EveryCallFailedAloneAndFromThereOn) {
  const Road& road = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<VendorCall> calls = runner_.CleanCalls(road);
  ASSERT_FALSE(calls.empty());
  Figures figures;
  for (size_t index = 0; index < calls.size(); ++index) {
    for (const bool fromOn : {false, true}) {
      // The short form fails each call one way, alternating, so that both ways meet every
      // kind of call.
      if (!FullForm() && fromOn != (index % 2 == 1)) continue;
      const VendorCall& call = calls[index];
      const std::string what = call.name + " #" + std::to_string(call.use) + " (call " +
                               std::to_string(index + 1) + ")" +
                               (fromOn ? " and every later call" : "");
      runner_.Fresh(road);
      const std::set<std::string> failed = runner_.InjectVendorFaults(road, index, fromOn);
      const bool committed = kEndAfterTruncationSucceeds &&
                             FailsOnlyTheEndAfterTheTruncation(calls, index, failed);
      const Outcome outcome = CheckedRun(Os::Default(), what,
                                         road.resultUnused.contains(call.name) || committed,
                                         &figures, failed);
      if (outcome.success && !committed) continue;
      // The line of the first failed call whose result the product uses (a committed
      // backup still logs its failed end).
      const VendorCall* first = nullptr;
      for (size_t i = index; i < calls.size() && first == nullptr; ++i) {
        if (failed.contains(calls[i].name) && !road.resultUnused.contains(calls[i].name)) {
          first = &calls[i];
        }
      }
      if (first == nullptr) continue;
      const std::string log = testing::ReadLog();
      for (const ExpectedLine& line :
           ExpectedLogLines(first->name, InjectedCode(first->name), Os::Default())) {
        EXPECT_TRUE(LogHas(log, line)) << road.name << ", " << what << ": Tarvex.log lacks \""
                                       << line.text << "\" with \"" << line.alsoOnTheLine << "\"\n"
                                       << log;
      }
    }
  }
  Print("vendor", road.name, figures,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

struct OsFault {
  OsOperation operation;
  const char* name;
  Win32Error error;
};

// The calls of the OS interface that can fail, each with an error the system gives there.
// (A pipe's reads and writes are the peers' own business: the vendor loops and the stream
// tests cover an end that goes away. A File is closed by its destruction, which reports
// nothing.)
const OsFault kOsFaults[] = {
    {OsOperation::kCreatePipe, "pipe creation", win32::kTooManyOpenFiles},
    {OsOperation::kCreateThread, "thread creation", win32::kNotEnoughMemory},
    {OsOperation::kResumeThread, "thread start", win32::kInvalidHandle},
    {OsOperation::kCreateEvent, "event creation", win32::kNotEnoughMemory},
    {OsOperation::kSetEvent, "event set", win32::kInvalidHandle},
    {OsOperation::kWaitEvent, "event wait", win32::kInvalidHandle},
    {OsOperation::kCreateFile, "file create", win32::kAccessDenied},
    {OsOperation::kFileWrite, "file write", win32::kDiskFull},
    {OsOperation::kGetFileAttributes, "file attributes", win32::kAccessDenied},
    {OsOperation::kOpenProcessToken, "process token", win32::kAccessDenied},
    {OsOperation::kLookupPrivilegeValue, "privilege lookup", win32::kNoSuchPrivilege},
    {OsOperation::kAdjustPrivilege, "privilege enable", win32::kNotAllAssigned},
    {OsOperation::kLoadLibrary, "library load", win32::kModNotFound},
    {OsOperation::kModuleSymbol, "symbol lookup", win32::kProcNotFound},
    {OsOperation::kOpenRegistryKey, "registry key", win32::kAccessDenied},
    {OsOperation::kQueryRegistryValue, "registry value", win32::kAccessDenied},
};

using OsFaultLoop = FaultLoopTest;

TEST_P(OsFaultLoop, EveryOsCallFailedAloneAndFromThereOn) {
  const Road& road = GetParam();
  const auto started = std::chrono::steady_clock::now();
  FaultInjectingOs os(Os::Default());
  std::map<std::string, size_t> counts;
  Figures figures;
  for (const OsFault& fault : kOsFaults) {
    runner_.Fresh(road);
    os.Reset();
    Figures clean;
    const Outcome outcome =
        CheckedRun(os, std::string("clean, counting ") + fault.name, true, &clean);
    ASSERT_TRUE(outcome.success) << road.name << ": the clean run";
    const uint32_t count = os.Calls(fault.operation);
    counts[fault.name] = count;
    for (uint32_t nth = 1; nth <= count; ++nth) {
      for (const bool fromOn : {false, true}) {
        if (!FullForm() && fromOn != (nth % 2 == 0)) continue;
        if (fault.operation == OsOperation::kSetEvent && !kStartSurvivesAFailedEventSet) {
          ++figures.pending;  // it would hang the test: see pending_mends.h
          continue;
        }
        runner_.Fresh(road);
        os.Reset();
        os.FailAt(fault.operation, nth, fault.error, !fromOn);
        // The product goes on past some of these by design (a registry value it falls back
        // from, a log line it drops): a success then must be sound.
        const std::string what = std::string(fault.name) + " #" + std::to_string(nth) +
                                 (fromOn ? " and every later one" : "");
        const Outcome failed = CheckedRun(os, what, true, &figures);
        if (failed.success) continue;
        // The failure reached the log: its code where it happened, or its text at the close.
        const std::string log = testing::ReadLog();
        EXPECT_TRUE(LogHas(log, {Hex(failed.result).substr(2), ""}) ||
                    LogHas(log, {ErrorText(Os::Default(), failed.result), ""}))
            << road.name << ", " << what << ": Tarvex.log lacks " << Hex(failed.result) << "\n"
            << log;
      }
    }
  }
  std::string calls;
  for (const auto& [name, count] : counts) calls += " " + name + "=" + std::to_string(count);
  std::printf("os calls of a clean run | %s |%s\n", road.name.c_str(), calls.c_str());
  Print("os", road.name, figures,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

std::string RoadTestName(const ::testing::TestParamInfo<Road>& info) {
  std::string name;
  for (char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Roads, VendorFaultLoop, ::testing::ValuesIn(AllRoads()), RoadTestName);
INSTANTIATE_TEST_SUITE_P(Roads, OsFaultLoop, ::testing::ValuesIn(AllRoads()), RoadTestName);

}  // namespace
}  // namespace tarvex::faultloops
