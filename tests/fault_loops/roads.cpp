/*
 * Drives each backup, restore and listing through the product's own streams against a simulated
 * server, and judges the run by comparing it with a run that had no faults. The figures of that
 * clean run are made once per road, on first need, and kept under the road's name. A cycle is
 * Fresh, then the faults if wanted, then Run, then Sound for a success and LeftBehind for what
 * stayed. The order matters: Fresh replaces the server and records the logs that LeftBehind
 * compares against. The free functions read trace and log lines and put a time bound on a run.
 */
#include "tests/fault_loops/roads.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "engines/engine_choice.h"
#include "engines/exchange2000/testing/engine_fixture.h"
#include "platform/error_text.h"
#include "platform/testing/log_file.h"
#include "simulator/server_tools.h"
#include "streams/restore_output_stream.h"

namespace tarvex::faultloops {

namespace {

// Service and storage group joined by a bar, the form in which the Exchange 2000 roads name their
// component.
constexpr char16_t kGroup[] = u"Microsoft Information Store|First Storage Group";

// Eight lowercase digits, padded with zeros and without a prefix: 0x15 gives "00000015". The ninth
// byte is for the terminator. LogHas compares case too, so the digits must stay lowercase to be
// found in a log.
std::string Hex8(uint32_t code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", code);
  return text;
}

// The conversation a trace line belongs to ("c3"), or empty outside one ("c-").
std::string ConversationOf(const std::string& line) {
  // At least one digit must follow the "c", which is what keeps "c-" out: "T p12 c3 HrBackupEnd("
  // gives "c3", "T p12 c- HrBackupEnd(" gives an empty string.
  static const std::regex shape(R"(^\S+ p\d+ (c\d+) )");
  std::smatch match;
  return std::regex_search(line, match, shape) ? match[1].str() : std::string();
}

// HrESEBackupInstanceEnd is not among them: a conversation whose last call is that one still
// counts as not ended.
bool EndsAConversation(const std::string& call) {
  return call == "HrESEBackupEnd" || call == "HrESERestoreClose" || call == "HrBackupEnd" ||
         call == "HrRestoreEnd";
}

// Ends each name with a line break and keeps the order, so two listings compare equal in Sound
// only with the same names in the same sequence.
std::string Joined(const std::vector<std::u16string>& names) {
  std::string text;
  for (const auto& name : names) text += sim::testing::U8(name.c_str()) + "\n";
  return text;
}

}  // namespace

// The entries are filled by position: the three flags after the component are logsOnly, keepLogs
// and clientWrites, so a field added in the middle of Road shifts them all. Names must stay
// unique, because CleanOf finds a road's figures by name and two roads sharing one would share
// their clean run.
std::vector<Road> AllRoads() {
  std::vector<Road> roads;
  const std::set<std::string> eseBackup = {"HrESEBackupInstanceEnd"};
  const std::set<std::string> eseRestore = {"HrESERestoreCloseFile"};
  const std::set<std::string> edbRestore = {"HrRestoreRegisterComplete"};
  // A 5.5 server's listing fails its Exchange 2000 call anyway, and answers from 5.5.
  const std::set<std::string> listing2000 = {"HrESEBackupEnd"};
  const std::set<std::string> listing55 = {"HrESEBackupRestoreGetRegistered", "HrBackupEnd"};
  roads.push_back({"Exchange 2000 full backup", RoadKind::kBackup, "EXCH1", false, kGroup, false,
                   false, false, eseBackup});
  roads.push_back({"Exchange 2000 logs-only backup", RoadKind::kBackup, "EXCH1", false, kGroup,
                   true, false, false, eseBackup});
  roads.push_back({"Exchange 2000 full backup keeping the logs", RoadKind::kBackup, "EXCH1", false,
                   kGroup, false, true, false, eseBackup});
  roads.push_back({"Exchange 2000 restore through the library", RoadKind::kRestore, "EXCH1", false,
                   kGroup, false, false, false, eseRestore});
  roads.push_back({"Exchange 2000 restore through the administrative share", RoadKind::kRestore,
                   "EXCH1", false, kGroup, false, false, true, eseRestore});
  // Two components with a backup and a restore each make four roads; with the five before and the
  // two listings after, the loops walk eleven.
  for (const char16_t* component : {u"Exchange MDB Database", u"Exchange DS Database"}) {
    const std::string name = sim::testing::U8(component);
    roads.push_back({"Exchange 5.5 backup of " + name,
                     RoadKind::kBackup,
                     "OLD55",
                     true,
                     component,
                     false,
                     false,
                     false,
                     {}});
    roads.push_back({"Exchange 5.5 restore of " + name, RoadKind::kRestore, "OLD55", true,
                     component, false, false, false, edbRestore});
  }
  roads.push_back({"listing of an Exchange 2000 server", RoadKind::kListing, "EXCH1", false, u"",
                   false, false, false, listing2000});
  roads.push_back({"listing of an Exchange 5.5 server", RoadKind::kListing, "OLD55", true, u"",
                   false, false, false, listing55});
  return roads;
}

// Counts what the process holds at this moment, for comparing one reading with another. Where
// /proc cannot be read, the error code ends the loops and the figures stay zero instead of
// throwing.
ProcessResources ProcessResources::Now() {
  ProcessResources now;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++now.threads;
  }
  // The iterator's own descriptor on this directory is open during the count and is counted too.
  // Each reading has that same extra one, so it cancels out in a difference.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++now.descriptors;
  }
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    // A loaded library is mapped in several pieces, each with its own line; the set of file names
    // counts it once. The result is therefore 0, 1 or 2, however many pieces there are.
    if (line.ends_with("/ESEBCLI2.DLL") || line.ends_with("/EDBBCLI.DLL")) {
      libraries.insert(line.substr(line.rfind('/')));
    }
  }
  now.vendorLibraries = libraries.size();
  return now;
}

// The Exchange 5.5 server restores onto the local computer, so the network's computer is it.
RoadRunner::RoadRunner() : net_("OLD55") {
  const std::filesystem::path registry = net_.root() / "setup.reg";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the environment variable names it. Backslashes are escaped twice, for C++ and for the registry
  // file: four here are two in the file and one in the path, as in D:\Exch\E2K.
  std::ofstream(registry, std::ios::binary)
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Setup]\n"
         "\"ExchangeServerAdmin\"=\"D:\\\\Exch\\\\E2K\"\n"
         "\"AdminDest\"=\"D:\\\\Exch\\\\E55\"\n";
  env_.Set("TARVEX_REGISTRY", registry.string());
  InstallLibraries();
}

// D:\Exch\E2K\bin\ESEBCLI2.DLL and D:\Exch\E55\bin\EDBBCLI.DLL of the local computer: links
// to the built libraries (a server made afresh there loses them).
void RoadRunner::InstallLibraries() {
  const std::filesystem::path drive = net_.root() / "OLD55" / "D$" / "Exch";
  for (const auto& [directory, library] :
       {std::pair{"E2K", sim::testing::SimNetwork::EseLibraryPath()},
        std::pair{"E55", sim::testing::SimNetwork::EdbLibraryPath()}}) {
    // The share folder D$ of OLD55 stands for its drive D:, so this is the bin directory below the
    // paths that the registry file gives.
    const std::filesystem::path bin = drive / directory / "bin";
    std::filesystem::create_directories(bin);
    std::error_code ignored;
    // The target is made absolute because a relative one would be looked up from the link's own
    // directory. The link often exists already, as when only EXCH1 was made afresh, and that error
    // is dropped.
    std::filesystem::create_symlink(std::filesystem::absolute(library), bin / library.filename(),
                                    ignored);
  }
}

// Deletes the server's directory before creating it again, so nothing that an earlier run wrote
// there can reach the next one.
void RoadRunner::MakeServer(const Road& road, bool forRestore) {
  std::filesystem::remove_all(net_.root() / road.server);
  sim::CreateOptions options;
  options.name = road.server;
  // A fixed seed, since Sound compares a run's bytes with those of a clean run made on another
  // instance of the server: both must hold the same data.
  options.seed = 7;
  options.kind = road.exchange55 ? sim::ServerKind::kExchange55 : sim::ServerKind::kExchange2000;
  options.databaseSize = 20000;  // two reads of each engine's piece and a short one
  options.streamingSize = 5000;
  options.logs = 2;
  options.logSize = 4096;
  options.restoreWrites = road.clientWrites ? sim::RestoreWrites::kClient
                                            : sim::RestoreWrites::kLibrary;
  sim::Server server = net_.Create(options);
  if (forRestore) {
    std::string error;
    // The databases must be out of use before they are wiped: a 5.5 server has its store stopped,
    // a 2000 server is dismounted. If that fails the wipe is skipped, so the error reported is
    // that of the first step that failed.
    bool ok = road.exchange55 ? sim::SetStoreRunning(server, false, &error)
                              : sim::SetMounted(server, false, "", &error);
    ok = ok && sim::WipeServer(server, &error);
    if (!ok) ADD_FAILURE() << road.name << ": " << error;
  }
  // Needed after each creation: when the road's server is OLD55, the removal above took the
  // library links with it.
  InstallLibraries();
}

// Returns the road's clean figures, running the road without faults the first time. That first
// call makes and uses up the server, so a caller that needs a fresh one must make it afterwards.
// The reference points into a vector: it holds until a road not seen before is added.
RoadRunner::Clean& RoadRunner::CleanOf(const Road& road) {
  for (auto& [name, clean] : clean_) {
    if (name == road.name) return clean;
  }
  // The entry goes in before the run, because Run calls CleanOf again for a restore and must find
  // it here; otherwise the two would call each other without end. From here on the entry is
  // reached by index, which stays right if the vector grows.
  clean_.emplace_back(road.name, Clean());
  const size_t at = clean_.size() - 1;
  // A restore needs a stream to restore, so an intact server is backed up first. These bytes must
  // be stored before Run below, which reads them from this entry.
  if (road.kind == RoadKind::kRestore) {
    MakeServer(road, false);
    const testing::BackupRun backup =
        testing::RunBackup(Os::Default(), sim::testing::U16(road.server), road.component);
    EXPECT_EQ(backup.result, kSOk) << road.name << ": the backup to restore";
    clean_[at].second.backup.assign(backup.bytes.begin(), backup.bytes.end());
  }
  MakeServer(road, road.kind == RoadKind::kRestore);
  const Outcome outcome = Run(road, Os::Default());
  EXPECT_TRUE(outcome.success) << road.name << ": the clean run, " << Hex8(outcome.result);
  // Numbers each call among those of its own name, from 1: a trace of A, B, A gives A 1, B 1, A 2.
  // InjectVendorFaults uses the pair to aim a fault at one single call.
  std::map<std::string, uint32_t> uses;
  for (const std::string& line : Trace(road)) {
    const std::string call = CalledFunction(line);
    if (!call.empty()) clean_[at].second.calls.push_back({call, ++uses[call]});
  }
  clean_[at].second.output = outcome.output;
  if (road.kind == RoadKind::kRestore) {
    // What a check still finds after a good restore becomes the measure for later ones, which need
    // not be free of differences.
    clean_[at].second.differences = sim::CheckServer(net_.Open(road.server)).differences;
  }
  return clean_[at].second;
}

const std::vector<VendorCall>& RoadRunner::CleanCalls(const Road& road) {
  return CleanOf(road).calls;
}

// The order counts. The clean run comes first because it uses up a server; then the server is made
// again, its closed logs are noted while untouched, and the log is cleared last, so that lines of
// the clean run or the set-up cannot pass for those of the run under test.
void RoadRunner::Fresh(const Road& road) {
  (void)CleanOf(road);
  MakeServer(road, road.kind == RoadKind::kRestore);
  logsBefore_ = ClosedLogs(road);
  testing::ClearLog();
}

Outcome RoadRunner::Run(const Road& road, Os& os) {
  Outcome outcome;
  const std::u16string server = sim::testing::U16(road.server);
  switch (road.kind) {
    case RoadKind::kBackup: {
      testing::BackupOptions options;
      options.logsOnly = road.logsOnly;
      options.keepLogs = road.keepLogs;
      const testing::BackupRun run = testing::RunBackup(os, server, road.component, options);
      // A failed start takes precedence over the final result, as the cause nearest to the
      // failure.
      outcome.result = Failed(run.start) ? run.start : run.result;
      outcome.success = Succeeded(run.start) && Succeeded(run.result);
      outcome.output.assign(run.bytes.begin(), run.bytes.end());
      break;
    }
    case RoadKind::kRestore: {
      const std::string& bytes = CleanOf(road).backup;
      ExchangeRestoreProviderFactory providers;
      RestoreOutputStream stream(os, providers);
      const HRESULT start = stream.Open(server);
      // Feeds the stream in pieces of at most 65536 bytes: 150000 bytes go as 65536, 65536 and
      // 18928. A failed open skips the loop but still reaches the close below.
      for (size_t at = 0; Succeeded(start) && at < bytes.size();) {
        std::string piece = bytes.substr(at, 65536);
        uint32_t written = 0;
        if (Failed(stream.ClientTransfer(piece.data(), static_cast<uint32_t>(piece.size()),
                                         &written))) {
          break;  // the worker has gone; the close says why
        }
        at += piece.size();
      }
      // The result is read after the close, so that a failure while finishing the restore counts
      // as well.
      stream.ClientClose();
      outcome.result = Failed(start) ? start : stream.Result();
      outcome.success = Succeeded(start) && Succeeded(stream.Result());
      break;
    }
    case RoadKind::kListing: {
      ComponentList list;
      outcome.result = ListComponents(os, server.c_str(), &list);
      outcome.success = Succeeded(outcome.result);
      outcome.output = Joined(list);
      break;
    }
  }
  // The bridge's exception text for a failed open, close or listing, which logs its own line.
  if (!outcome.success) (void)ErrorText(Os::Default(), outcome.result);
  return outcome;
}

// Meant for a run that reported success. A restore is judged by the server's files, as its outcome
// carries no output; backups and listings by their output. `why` is written only when the answer
// is false.
bool RoadRunner::Sound(const Road& road, const Outcome& outcome, std::string* why) {
  if (road.kind == RoadKind::kRestore) {
    // A 5.5 restore brings back one component; the other's files stay missing, as after a
    // clean run.
    const sim::CheckReport report = sim::CheckServer(net_.Open(road.server));
    // The count guards against an empty check: with no file looked at, a list of differences could
    // match without proving anything.
    if (report.filesChecked > 0 && report.differences == CleanOf(road).differences) return true;
    std::ostringstream text;
    text << report.filesChecked << " files checked";
    for (const auto& difference : report.differences) text << "; " << difference;
    *why = text.str();
    return false;
  }
  if (outcome.output == CleanOf(road).output) return true;
  *why = "the output differs from the clean run's (" + std::to_string(outcome.output.size()) +
         " bytes, clean " + std::to_string(CleanOf(road).output.size()) + ")";
  return false;
}

// Reads the trace of the run since the server was made, and compares the closed logs with those
// that Fresh noted; without Fresh before the run, both would speak of another run.
Leftovers RoadRunner::LeftBehind(const Road& road, const Outcome& outcome,
                                 const std::set<std::string>& failed) {
  Leftovers left;
  std::set<std::string> started, ended;
  for (const std::string& line : Trace(road)) {
    if (line.find("CLIENT-FAULT") != std::string::npos) {
      // A close that failed leaves its file open in the library: nothing the client can mend.
      const bool closeFailed = failed.contains("HrESERestoreCloseFile") ||
                               failed.contains("HrESEBackupCloseFile") ||
                               failed.contains("HrBackupClose");
      if (!(closeFailed && line.find("CLIENT-FAULT file still open") != std::string::npos)) {
        left.leaks.push_back(line);
      }
      continue;
    }
    const std::string conversation = ConversationOf(line);
    if (conversation.empty()) continue;
    // A conversation exists once a call of it succeeded (a failed start hands out none).
    if (line.find(" = 0x00000000") != std::string::npos) started.insert(conversation);
    // Skips three spaces to reach the name: in "T p12 c3 HrBackupEnd(" they are at 1, 5 and 8, so
    // the name starts at 9 and runs up to the bracket at 20.
    const size_t call = line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1;
    const std::string name = line.substr(call, line.find('(', call) - call);
    // The result of the ending call is not looked at: one that was made to fail still counts,
    // since the client did its part by calling it.
    if (EndsAConversation(name)) ended.insert(conversation);
  }
  for (const std::string& conversation : started) {
    if (!ended.contains(conversation))
      left.leaks.push_back("conversation " + conversation + " never ended");
  }
  // Lists and records are traced as "not freed" when the library is unloaded; the stream and
  // the listing unload it before they return, so the trace is complete here.
  if (!outcome.success) {
    // Looked at only after a failure, because a successful backup may truncate logs. Logs that are
    // new since Fresh are ignored; only those that disappeared are reported.
    const std::set<std::string> after = ClosedLogs(road);
    for (const std::string& log : logsBefore_) {
      if (!after.contains(log)) left.truncations.push_back(log);
    }
    for (const std::string& line : Trace(road)) {
      const std::string call = CalledFunction(line);
      if ((call == "HrESEBackupTruncateLogs" || call == "HrBackupTruncateLogs") &&
          line.find(" = 0x00000000") != std::string::npos) {
        left.truncatedBeforeTheEnd = true;
      }
    }
  }
  return left;
}

// Picks out numbered logs: "E0000012.log" matches, "E00.log" lacks the five digits and does not.
// Full paths are kept, so logs of the same name in two directories stay apart. A directory that
// cannot be read ends the walk without an exception.
std::set<std::string> RoadRunner::ClosedLogs(const Road& road) const {
  std::set<std::string> logs;
  static const std::regex closed(R"(^(E[0-9A-Z]{2})[0-9A-F]{5}\.log$)", std::regex::icase);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(net_.root() / road.server, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file() && std::regex_match(name, closed)) logs.insert(it->path().string());
  }
  return logs;
}

// The prefix tells the two libraries apart. Both codes have the top bit set, so they count as
// failures when read as an HRESULT.
uint32_t InjectedCode(const std::string& call) {
  return call.starts_with("HrESE") ? 0xC7FF0015u : 0xC7FE0015u;
}

std::set<std::string> RoadRunner::InjectVendorFaults(const Road& road, size_t index, bool fromOn) {
  const std::vector<VendorCall>& calls = CleanCalls(road);
  std::vector<sim::Fault> faults;
  std::set<std::string> named;
  for (size_t i = index; i < calls.size() && (fromOn || i == index); ++i) {
    // One fault per name is enough, as from-on it also covers the later uses. With calls A 1, B 1,
    // A 2, C 1 and index 1, from-on fails B from use 1, A from use 2 and C from use 1; without it,
    // B 1 alone.
    if (!named.insert(calls[i].name).second) continue;
    sim::Fault fault;
    fault.kind = sim::FaultKind::kFail;
    fault.call = calls[i].name;
    fault.use = calls[i].use;
    fault.thereafter = fromOn;
    fault.code = InjectedCode(calls[i].name);
    faults.push_back(fault);
  }
  // Replaces the server's whole fault list, so faults of two calls do not add up, and an index
  // past the last call leaves none.
  net_.Edit(road.server, [&](sim::ServerDescription& d) { d.faults = faults; });
  return named;
}

std::vector<std::string> RoadRunner::Trace(const Road& road) const {
  return net_.TraceLines(road.server);
}

std::string CalledFunction(const std::string& traceLine) {
  // Accepts calls outside a conversation too ("c-"), unlike ConversationOf. The result at the end
  // is required, which leaves out calls that return nothing.
  static const std::regex call(R"(^\S+ p\d+ c[-\d]+ ([A-Za-z0-9_]+)\(.*\) = 0x[0-9a-fA-F]{8})");
  std::smatch match;
  if (traceLine.find("CLIENT-FAULT") != std::string::npos) return "";
  return std::regex_search(traceLine, match, call) ? match[1].str() : std::string();
}

// Calls in the first table need their text and the code on one line: HrBackupRead with 0xC7FE0015
// asks for "HrBackupRead failed: " together with "c7fe0015". Calls in the second need their text,
// if any, and the error text, which may stand on different lines. A call in neither, such as
// HrBackupEnd, needs the error text alone. Keys are names as traced, some with a final W that the
// product's line lacks.
std::vector<ExpectedLine> ExpectedLogLines(const std::string& call, uint32_t code, Os& os) {
  const std::string hex = Hex8(code);
  // The product's own line for the failure of each call; calls whose failure it does not
  // log themselves show in the final result's text.
  static const std::map<std::string, std::string> withCode = {
      {"HrESEBackupPrepare", "HrESEBackupPrepare failed "},
      {"HrESEBackupSetup", "Failed to setup "},
      {"HrESEBackupOpenFile", "HrESEBackupOpenFile failed "},
      {"HrESEBackupReadFile", "HrESEBackupReadFile failed "},
      {"HrESEBackupCloseFile", "HrESEBackupCloseFile failed "},
      {"HrESEBackupGetLogAndPatchFiles", "HrESEBackupGetLogAndPatchFiles failed "},
      {"HrESEBackupEnd", "HrESEBackupEnd failed "},
      {"HrESERestoreOpen", "HrESERestoreOpen failed "},
      {"HrESERestoreAddDatabase", "HrESERestoreAddDatabase failed "},
      {"HrESERestoreOpenFile", "HrESERestoreOpenFile failed "},
      {"HrESERestoreWriteFile", "HrESERestoreWriteFile failed "},
      {"HrESERestoreGetEnvironment", "HrESERestoreGetEnvironment failed "},
      {"HrESERestoreSaveEnvironment", "HrESERestoreSaveEnvironment failed "},
      {"HrESERestoreComplete", "HrESERestoreComplete "},
      {"HrBackupGetDatabaseNamesW", "HrBackupGetDatabaseNames failed "},
      {"HrBackupOpenFileW", "HrBackupOpenFile failed: "},
      {"HrBackupRead", "HrBackupRead failed: "},
      {"HrBackupGetBackupLogsW", "HrBackupGetBackupLogs failed "},
      {"HrBackupTruncateLogs", "HrBackupTruncateLogs failed "},
      {"HrRestoreRegisterW", "HrRestoreRegister failed "},
  };
  static const std::map<std::string, std::string> withText = {
      {"HrESEBackupRestoreGetRegistered", "HrESEBackupRestoreGetRegistered failed - "},
      {"HrBackupPrepareW", ""},  // a backup's or a listing's line, then the text
      {"HrBackupClose", "Close failed: "},
      {"HrRestorePrepareW", "Unable to connect to restore provider on server "},
      {"HrRestoreGetDatabaseLocationsW", "Unable to query database locations on "},
      {"HrRestoreEnd", "Unable to complete restore."},
  };
  if (auto it = withCode.find(call); it != withCode.end()) return {{it->second, hex}};
  std::vector<ExpectedLine> lines;
  if (auto it = withText.find(call); it != withText.end() && !it->second.empty()) {
    lines.push_back({it->second, ""});
  }
  lines.push_back({ErrorText(os, static_cast<HRESULT>(code)), ""});
  return lines;
}

bool LogHas(const std::string& log, const ExpectedLine& expected) {
  for (const std::string& line : testing::SplitLines(log)) {
    if (line.find(expected.text) != std::string::npos &&
        line.find(expected.alsoOnTheLine) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool EndsWithin(std::chrono::milliseconds bound, const std::function<void()>& body) {
  // Shared with the thread, because a body that outlasts the bound sets the promise after this
  // function has returned. The body is copied too, but whatever it captured by reference must live
  // on, which is why a caller has to stop after a false.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread runner([body, done] {
    body();
    done->set_value();
  });
  if (ended.wait_for(bound) != std::future_status::ready) {
    // Destroying a thread that is neither joined nor detached would terminate the process before
    // the caller could report the hang.
    runner.detach();
    return false;
  }
  runner.join();
  return true;
}

// The value must be exactly "full", in lowercase; any other value means the short form, as does an
// unset variable.
bool FullForm() {
  const char* form = std::getenv("TARVEX_FAULT_LOOPS");
  return form != nullptr && std::string(form) == "full";
}

}  // namespace tarvex::faultloops
