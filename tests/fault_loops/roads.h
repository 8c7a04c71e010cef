// The roads that the fault loops walk: each backup, restore and listing of the product,
// driven through the real streams and engines against a small simulated server made afresh
// for every run, with what a run must leave behind and how a success is checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/posix/testing/env_guard.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::faultloops {

enum class RoadKind { kBackup, kRestore, kListing };

struct Road {
  std::string name;
  RoadKind kind = RoadKind::kBackup;
  std::string server;  // "EXCH1" or "OLD55"
  bool exchange55 = false;
  std::u16string component;  // backups
  bool logsOnly = false;
  bool keepLogs = false;
  bool clientWrites = false;  // Exchange 2000 restore: the program writes through the share
  // Calls whose result the product does not use, so that their failure may end in a success
  // (the success must still be sound).
  std::set<std::string> resultUnused;
};

// Its name, for test output.
inline void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

// Every road of the loops.
std::vector<Road> AllRoads();

// One library call as the server's trace shows it: its name and which use of that name.
struct VendorCall {
  std::string name;
  uint32_t use = 0;
};

struct Outcome {
  bool success = false;
  HRESULT result = kSOk;
  std::string output;  // a backup's bytes, a listing's names
};

// What a run leaves that it must not: each a readable line.
struct Leftovers {
  std::vector<std::string> leaks;
  std::vector<std::string> truncations;  // closed logs gone after a run that failed
  bool truncatedBeforeTheEnd = false;    // ...by a truncation that succeeded, the failure after it
};

// Counts of the process's threads and open descriptors (Linux: /proc/self).
struct ProcessResources {
  size_t threads = 0;
  size_t descriptors = 0;
  // Vendor libraries mapped: each use loads and unloads its own, and only the last unload
  // reports the lists and records never given back.
  size_t vendorLibraries = 0;
  static ProcessResources Now();
};

// Runs the roads against one simulated network, whose local computer (OLD55) has the
// libraries installed where the registry's Setup values say, as on a server.
class RoadRunner {
 public:
  RoadRunner();

  // Makes the road's server afresh (a restore's also dismounted and wiped) and, the first
  // time, the clean run's figures: its calls and its output.
  void Fresh(const Road& road);
  // The road once, through `os`.
  Outcome Run(const Road& road, Os& os);
  // The calls of the clean run, in order (failable calls only: the free functions, which
  // answer nothing, are left out).
  const std::vector<VendorCall>& CleanCalls(const Road& road);
  // Whether a successful run's result is what a clean run gives (the same backup bytes, a
  // server that checks out after a restore, the same listing).
  bool Sound(const Road& road, const Outcome& outcome, std::string* why);
  // What the last run left behind: conversations not ended, blocks not given back, client
  // faults of any kind, logs truncated by a run that did not succeed.
  // `failed`: the calls that faults fail in this run.
  Leftovers LeftBehind(const Road& road, const Outcome& outcome,
                       const std::set<std::string>& failed = {});

  // Fails the clean run's call at `index` only, or (from-on) every call from there on: the
  // names of the calls failed.
  std::set<std::string> InjectVendorFaults(const Road& road, size_t index, bool fromOn);

  std::vector<std::string> Trace(const Road& road) const;
  sim::testing::SimNetwork& network() { return net_; }

 private:
  struct Clean {
    std::vector<VendorCall> calls;
    std::string output;
    std::string backup;                    // for a restore: the stream it restores
    std::vector<std::string> differences;  // for a restore: what a check finds after it
  };
  Clean& CleanOf(const Road& road);
  void MakeServer(const Road& road, bool forRestore);
  void InstallLibraries();
  std::set<std::string> ClosedLogs(const Road& road) const;

  sim::testing::SimNetwork net_;
  posix::EnvGuard env_;
  std::vector<std::pair<std::string, Clean>> clean_;
  std::set<std::string> logsBefore_;
};

// The code that an injected failure of `call` answers: its library's own "injected failure".
uint32_t InjectedCode(const std::string& call);

// The library call that a trace line records, or an empty name for a line that is no call
// (a client fault) or a call that answers nothing.
std::string CalledFunction(const std::string& traceLine);

// A line that a log must hold: one with `text` and, on the same line, `alsoOnTheLine`.
struct ExpectedLine {
  std::string text;
  std::string alsoOnTheLine;
};
// What a log must hold after a failure of `call` with `code`: the product's own line for
// that failure (with the code where the line carries it), else the final result's text.
std::vector<ExpectedLine> ExpectedLogLines(const std::string& call, uint32_t code, Os& os);
bool LogHas(const std::string& log, const ExpectedLine& expected);

// Runs `body` on a thread of its own and waits at most `bound`; false when it did not end.
// (A run that hangs leaves its thread: the caller stops the test.)
bool EndsWithin(std::chrono::milliseconds bound, const std::function<void()>& body);

// Short form (CI) unless TARVEX_FAULT_LOOPS=full.
bool FullForm();

}  // namespace tarvex::faultloops
