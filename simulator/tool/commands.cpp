/*
 * Turns a tarvex-sim command line into calls on the simulator's server functions, and their
 * outcome into text and an exit status. Run reads the options before the command name, looks the
 * command up in one table, sorts the remaining arguments by that command's entry and calls its
 * handler. A handler throws UsageError for a command line it can't accept, which Run reports with
 * the command's usage text and kUsage; a refusal by the simulator comes back as kFailed with a
 * line on the error stream. Apart from create, the handlers open the server directory anew, so
 * what one run leaves for the next is on disk.
 */
#include "simulator/tool/commands.h"

#include <charconv>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "simulator/description.h"
#include "simulator/server.h"
#include "simulator/server_tools.h"
#include "simulator/state.h"

namespace tarvex::sim::tool {

namespace fs = std::filesystem;

namespace {

// Goes to the output stream when help is asked for and to the error stream when the command line
// is wrong. The list is written by hand, so a new entry in Commands() needs its line here as well.
constexpr const char* kOverview =
    "Usage: tarvex-sim [--root DIR] COMMAND [ARGUMENTS]\n"
    "Makes, changes and checks simulated Exchange servers for the ESEBCLI2.DLL and\n"
    "EDBBCLI.DLL stand-ins. A server is the directory DIR/SERVER; DIR is --root or\n"
    "$TARVEX_NETWORK_ROOT.\n"
    "\n"
    "Commands:\n"
    "  create SERVER [options]   make an Exchange 2000 or 5.5 server\n"
    "  describe SERVER           show what the server holds\n"
    "  set-state SERVER options  mount or dismount stores, start or stop the 5.5 store\n"
    "  add-logs SERVER N         make the server write N new logs\n"
    "  wipe SERVER               delete the databases and logs (the directories stay)\n"
    "  check SERVER              compare the files with their expected content\n"
    "  fault SERVER add|clear|list [JSON]   set the faults of the description\n"
    "  help [COMMAND]            this text, or a command's\n"
    "\n"
    "Run 'tarvex-sim COMMAND --help' for a command's options.\n"
    "Exit status: 0 done, 1 refused or differences found, 2 wrong usage.\n";

// What Run needs to parse and start one command. Option names are stored with their dashes, as
// typed; one found in neither set is refused. The positional bounds are inclusive and count the
// server name, and Run checks them before the handler starts, so a handler may index up to
// minPositional - 1 without a test of its own.
struct Command {
  const char* usage;
  std::set<std::string> valueOptions;
  std::set<std::string> flagOptions;
  size_t minPositional;
  size_t maxPositional;
  // Returns the exit status or throws UsageError. A flag is in `options` with an empty value, so
  // handlers test for its key and don't look at the value.
  std::function<int(const fs::path& root, const std::vector<std::string>& positional,
                    const std::map<std::string, std::string>& options, std::ostream& out,
                    std::ostream& err)>
      run;
};

// Not derived from std::exception: a handler that catches std::exception around library calls
// doesn't swallow it, and the catch in Run has to name this type.
struct UsageError {
  std::string message;
};

// Reads digits and an optional 1024-based suffix: "64K" gives 64 * 1024 = 65536. Empty text, a
// sign, an unknown suffix such as the Q of "12Q" and a result beyond 64 bits all give none.
std::optional<uint64_t> ParseSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Set both when the text doesn't start with a digit and when the digits alone overflow 64 bits.
  if (ec != std::errc()) return std::nullopt;
  // from_chars stops at the first character that isn't a digit, so the rest is the suffix. "1.5G"
  // leaves ".5G", which matches no unit and is refused.
  std::string suffix(end, text.data() + text.size());
  uint64_t scale = 1;
  if (suffix == "" || suffix == "B") {
    scale = 1;
  } else if (suffix == "K" || suffix == "k" || suffix == "KiB") {
    scale = 1ull << 10;
  } else if (suffix == "M" || suffix == "m" || suffix == "MiB") {
    scale = 1ull << 20;
  } else if (suffix == "G" || suffix == "g" || suffix == "GiB") {
    scale = 1ull << 30;
  } else {
    return std::nullopt;
  }
  // Dividing keeps the test itself from overflowing. With G the scale is 2^30, so the largest
  // accepted number is 2^34 - 1.
  if (value > UINT64_MAX / scale) return std::nullopt;
  return value * scale;
}

// An absent option gives the fallback, but one that is present and unreadable, the empty value
// included, is an error rather than a silent default.
uint64_t SizeOption(const std::map<std::string, std::string>& options, const std::string& name,
                    uint64_t fallback) {
  auto it = options.find(name);
  if (it == options.end()) return fallback;
  auto size = ParseSize(it->second);
  if (!size) throw UsageError{"bad size for " + name + ": " + it->second};
  return *size;
}

// Like SizeOption for plain decimal counts of 32 bits; no suffix is understood here.
uint32_t CountOption(const std::map<std::string, std::string>& options, const std::string& name,
                     uint32_t fallback) {
  auto it = options.find(name);
  if (it == options.end()) return fallback;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  // The second test refuses trailing characters: for "3x" from_chars succeeds with 3 and stops at
  // the x. The first covers text without digits and numbers above 4294967295.
  if (ec != std::errc() || end != it->second.data() + it->second.size()) {
    throw UsageError{"bad number for " + name + ": " + it->second};
  }
  return value;
}

// Prints the reason itself when opening fails, so on an empty result the handlers return kFailed
// without a message of their own.
std::optional<Server> OpenServer(const fs::path& root, const std::string& name, std::ostream& err) {
  Server server;
  std::string detail;
  if (Server::OpenAt(root, name, &server, &detail) != ServerError::kNone) {
    err << "tarvex-sim: " << detail << "\n";
    return std::nullopt;
  }
  return server;
}

// The common end of the handlers that change a server. `error` is read when `ok` is false and
// ignored otherwise.
int Done(bool ok, const std::string& error, std::ostream& err) {
  if (!ok) err << "tarvex-sim: " << error << "\n";
  return ok ? kOk : kFailed;
}

// Starts from the defaults of CreateOptions and overrides what the command line names. All usage
// checks come before CreateServer, so a mistyped value ends the run before any file is written.
int Create(const fs::path& root, const std::vector<std::string>& positional,
           const std::map<std::string, std::string>& options, std::ostream& out,
           std::ostream& err) {
  CreateOptions o;
  o.name = positional[0];
  if (auto it = options.find("--kind"); it != options.end()) {
    if (it->second == "2000") {
      o.kind = ServerKind::kExchange2000;
    } else if (it->second == "55" || it->second == "5.5") {
      o.kind = ServerKind::kExchange55;
    } else {
      throw UsageError{"--kind is 2000 or 55, not " + it->second};
    }
  }
  if (auto it = options.find("--seed"); it != options.end()) {
    uint64_t seed = 0;
    auto [end, ec] =
        std::from_chars(it->second.data(), it->second.data() + it->second.size(), seed);
    // The seed may be any 64-bit number, 0 included, but the whole text has to be digits.
    if (ec != std::errc() || end != it->second.data() + it->second.size()) {
      throw UsageError{"bad seed: " + it->second};
    }
    o.seed = seed;
  }
  o.services = CountOption(options, "--services", o.services);
  o.storageGroups = CountOption(options, "--storage-groups", o.storageGroups);
  o.databases = CountOption(options, "--databases", o.databases);
  o.databaseSize = SizeOption(options, "--db-size", o.databaseSize);
  o.streamingSize = SizeOption(options, "--stm-size", o.streamingSize);
  o.logs = CountOption(options, "--logs", o.logs);
  o.logSize = SizeOption(options, "--log-size", o.logSize);
  // These three are set from the flags alone, whatever CreateOptions starts with: without flags
  // the server gets no circular logging, mounted stores and a running store service.
  o.circularLogging = options.count("--circular-logging") > 0;
  o.mounted = options.count("--dismounted") == 0;
  o.storeRunning = options.count("--store-stopped") == 0;
  if (auto it = options.find("--restore-writes"); it != options.end()) {
    if (it->second != "library" && it->second != "client") {
      throw UsageError{"--restore-writes is library or client, not " + it->second};
    }
    o.restoreWrites = it->second == "client" ? RestoreWrites::kClient : RestoreWrites::kLibrary;
  }
  // Zero is refused for logs here, while a zero --stm-size goes through and means that no .stm
  // files are made.
  if (o.logSize == 0) throw UsageError{"--log-size must be above 0"};
  auto start = std::chrono::steady_clock::now();
  ServerDescription d = MakeDescription(o);
  std::string error;
  if (!CreateServer(root, d, o.logs, &error)) return Done(false, error, err);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The totals come from the description, not from the disk, and leave the logs out. Two services
  // with two groups of two databases, each an .edb and an .stm file, count 2 * 2 * 2 * 2 = 16
  // files.
  uint64_t bytes = 0;
  uint32_t files = 0;
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      for (const auto& db : g.databases) {
        for (const auto& f : db.files) {
          bytes += f.size;
          ++files;
        }
      }
    }
  }
  // Database files can also hang directly on components, as for Exchange 5.5. Both loops run for
  // either kind of server; an empty list adds nothing.
  for (const auto& c : d.components) {
    for (const auto& f : c.files) {
      bytes += f.size;
      ++files;
    }
  }
  out << "created " << d.name << " ("
      << (o.kind == ServerKind::kExchange2000 ? "Exchange 2000" : "Exchange 5.5") << ") in "
      << (root / d.name).string() << ": " << files << " database files, " << bytes << " bytes, in "
      << seconds << " s\n";
  return kOk;
}

// Prints either the readable summary or, with --json, one object that holds the description and
// the state side by side.
int Describe(const fs::path& root, const std::vector<std::string>& positional,
             const std::map<std::string, std::string>& options, std::ostream& out,
             std::ostream& err) {
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  if (options.count("--json")) {
    // Read's result is dropped on purpose of the cast: the description is printed whatever Read
    // reports, next to what `state` holds by then.
    nlohmann::json state;
    (void)StateStore(server->directory()).Read(&state);
    out << nlohmann::json{{"description", server->description()}, {"state", state}}.dump(2) << "\n";
  } else {
    out << DescribeServer(*server);
  }
  return kOk;
}

// Makes exactly one change per run. Whether the change suits the kind of server is left to the
// function called, so --mount on an Exchange 5.5 server ends with kFailed, not kUsage.
int SetState(const fs::path& root, const std::vector<std::string>& positional,
             const std::map<std::string, std::string>& options, std::ostream& out,
             std::ostream& err) {
  // Each count is 0 or 1, since a map holds a key once. A repeated --mount still sums to 1 and
  // passes, while --mount with --dismount gives 2 and is refused.
  int chosen = static_cast<int>(
      options.count("--mount") + options.count("--dismount") + options.count("--store-running") +
      options.count("--store-stopped") + options.count("--restore-writes"));
  if (chosen != 1) {
    throw UsageError{
        "say one of --mount, --dismount, --store-running, --store-stopped, --restore-writes"};
  }
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  std::string error;
  // Passed to SetMounted alone, where the empty name stands for all storage groups; the other two
  // changes don't take a group.
  std::string group = options.count("--storage-group") ? options.at("--storage-group") : "";
  bool ok;
  // Exactly one option was given, so the presence of --mount decides between the two directions.
  if (options.count("--mount") || options.count("--dismount")) {
    ok = SetMounted(*server, options.count("--mount") > 0, group, &error);
  } else if (options.count("--restore-writes")) {
    const std::string& w = options.at("--restore-writes");
    // Tested after the server is opened: with a server that can't be opened, a bad value here ends
    // with kFailed instead of kUsage.
    if (w != "library" && w != "client") throw UsageError{"--restore-writes is library or client"};
    ok = SetRestoreWrites(*server, w == "client" ? RestoreWrites::kClient : RestoreWrites::kLibrary,
                          &error);
  } else {
    // What is left is --store-running or --store-stopped, because the count above was 1.
    ok = SetStoreRunning(*server, options.count("--store-running") > 0, &error);
  }
  if (ok) out << "state of " << server->name() << " set\n";
  return Done(ok, error, err);
}

// Parses the count before opening the server, so a bad number is a usage error even when the
// server doesn't exist. Zero passes the parse.
int AddLogsCommand(const fs::path& root, const std::vector<std::string>& positional,
                   const std::map<std::string, std::string>& options, std::ostream& out,
                   std::ostream& err) {
  uint32_t count = 0;
  const std::string& n = positional[1];
  auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), count);
  if (ec != std::errc() || end != n.data() + n.size()) throw UsageError{"bad log count: " + n};
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  // The empty name selects every log series of the server.
  std::string group = options.count("--group") ? options.at("--group") : "";
  std::string error;
  bool ok = AddLogs(*server, count, group, &error);
  // The number is that of each series: 3 logs added to four series are reported as 3, not 12.
  if (ok) out << server->name() << " wrote " << count << " new logs\n";
  return Done(ok, error, err);
}

// The refusal while a store is mounted or running comes from WipeServer through `error`; set-state
// has to be run first.
int Wipe(const fs::path& root, const std::vector<std::string>& positional,
         const std::map<std::string, std::string>&, std::ostream& out, std::ostream& err) {
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  std::string error;
  bool ok = WipeServer(*server, &error);
  if (ok) out << "wiped the databases and logs of " << server->name() << "\n";
  return Done(ok, error, err);
}

// Differences are the command's result, so they go to the output stream, and the exit status alone
// marks them as a failure for scripts.
int Check(const fs::path& root, const std::vector<std::string>& positional,
          const std::map<std::string, std::string>&, std::ostream& out, std::ostream& err) {
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  CheckReport report = CheckServer(*server);
  for (const auto& d : report.differences) out << "DIFFERS " << d << "\n";
  out << server->name() << ": " << report.filesChecked << " files checked, "
      << report.differences.size()
      << (report.differences.size() == 1 ? " difference" : " differences") << "\n";
  return report.ok() ? kOk : kFailed;
}

// Reads the server's fault list, changes a copy and hands the whole list back through SetFaults.
// The words are checked before the server is opened.
int FaultCommand(const fs::path& root, const std::vector<std::string>& positional,
                 const std::map<std::string, std::string>&, std::ostream& out, std::ostream& err) {
  const std::string& action = positional[1];
  if (action != "add" && action != "clear" && action != "list") {
    throw UsageError{"fault takes add, clear or list, not " + action};
  }
  // Compares two truths: add needs three arguments and the other actions must not have three.
  // "clear" with a JSON text gives false != true and is refused, as is "add" without one.
  if ((action == "add") != (positional.size() == 3)) {
    throw UsageError{"fault add takes one JSON fault; clear and list take none"};
  }
  auto server = OpenServer(root, positional[0], err);
  if (!server) return kFailed;
  std::vector<Fault> faults = server->description().faults;
  if (action == "list") {
    // Converts the whole description to take its fault list, so the faults are printed in the form
    // the description uses.
    out << nlohmann::json(server->description())["faults"].dump(2) << "\n";
    return kOk;
  }
  if (action == "clear") {
    faults.clear();
  } else {
    // The last argument turns parse exceptions off; bad text then gives a discarded value, which
    // the next line tests.
    nlohmann::json j = nlohmann::json::parse(positional[2], nullptr, false);
    if (j.is_discarded()) throw UsageError{"the fault is not JSON: " + positional[2]};
    try {
      ServerDescription holder;
      // Wraps the fault in a minimal description so that the description's own reader parses and
      // checks it. The kind serves this holder alone; just the fault is taken over to the server.
      nlohmann::json whole = {{"kind", "exchange2000"}, {"faults", nlohmann::json::array({j})}};
      holder = whole.get<ServerDescription>();
      faults.push_back(holder.faults.at(0));
    } catch (const std::exception& e) {
      // Reached by valid JSON that isn't a valid fault, such as {"kind":"fail"} without its other
      // fields.
      throw UsageError{std::string("bad fault: ") + e.what()};
    }
  }
  std::string error;
  bool ok = SetFaults(*server, std::move(faults), &error);
  // The count is read back from the server, because `faults` has been moved from.
  if (ok) out << server->name() << " has " << server->description().faults.size() << " faults\n";
  return Done(ok, error, err);
}

// Built on the first call and shared from then on, so Run can keep a reference to an entry. The
// values follow the field order of Command: usage, value options, flags, the two bounds, the
// handler. An option that is in the usage text but in neither set is refused by Run; --help needs
// no entry, as Run handles it.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"create",
       {"Usage: tarvex-sim create SERVER [options]\n"
        "Makes the server DIR/SERVER: its description, drives, database files, logs and state.\n"
        "File content is pseudo-random data drawn from the seed, so `check` can verify it.\n"
        "  --kind 2000|55             Exchange 2000 (default) or Exchange 5.5\n"
        "  --seed N                   content seed (default 1)\n"
        "  --services N               Exchange 2000: registered services (default 1)\n"
        "  --storage-groups N         Exchange 2000: storage groups of each service (default 1)\n"
        "  --databases N              Exchange 2000: databases of each storage group (default 1)\n"
        "  --db-size SIZE             each .edb file; Exchange 5.5: each database file (default 4M)\n"
        "  --stm-size SIZE            Exchange 2000: each .stm file, 0 for none (default 1M)\n"
        "  --logs N                   closed logs of each log series (default 3)\n"
        "  --log-size SIZE            each log file (default 1M)\n"
        "  --circular-logging         Exchange 2000: circular logging on\n"
        "  --dismounted               Exchange 2000: the stores are dismounted\n"
        "  --restore-writes library|client\n"
        "                             Exchange 2000: who writes restored files (default library;\n"
        "                             client: HrESERestoreOpenFile answers 0xC7FF0FA5)\n"
        "  --store-stopped            Exchange 5.5: the store service is stopped\n"
        "SIZE is a number of bytes, or with K, M or G (1024-based).\n",
        {"--kind", "--seed", "--services", "--storage-groups", "--databases", "--db-size",
         "--stm-size", "--logs", "--log-size", "--restore-writes"},
        {"--circular-logging", "--dismounted", "--store-stopped"},
        1,
        1,
        Create}},
      {"describe",
       {"Usage: tarvex-sim describe SERVER [--json]\n"
        "Shows the server's services, storage groups, databases, files, logs and faults.\n"
        "  --json                     the description and the state as JSON\n",
        {},
        {"--json"},
        1,
        1,
        Describe}},
      {"set-state",
       {"Usage: tarvex-sim set-state SERVER (--mount | --dismount) [--storage-group NAME]\n"
        "       tarvex-sim set-state SERVER (--store-running | --store-stopped)\n"
        "       tarvex-sim set-state SERVER --restore-writes library|client\n"
        "Exchange 2000: mounts or dismounts the stores of one storage group (default: all).\n"
        "Exchange 5.5: starts or stops the store service (which holds the database files\n"
        "locked during a restore while it runs). --restore-writes: who writes restored files.\n",
        {"--storage-group", "--restore-writes"},
        {"--mount", "--dismount", "--store-running", "--store-stopped"},
        1,
        1,
        SetState}},
      {"add-logs",
       {"Usage: tarvex-sim add-logs SERVER N [--group NAME]\n"
        "Makes the server write N new logs in each log series (or only in the one of a\n"
        "storage group or Exchange 5.5 component), so a logs-only backup has something new.\n"
        "  --group NAME               a storage group or component name\n",
        {"--group"},
        {},
        2,
        2,
        AddLogsCommand}},
      {"wipe",
       {"Usage: tarvex-sim wipe SERVER\n"
        "Deletes the server's database files, logs and patch files to stage a restore; the\n"
        "directories stay. Refused while the Exchange 5.5 store runs or an Exchange 2000\n"
        "store is mounted.\n",
        {},
        {},
        1,
        1,
        Wipe}},
      {"check",
       {"Usage: tarvex-sim check SERVER\n"
        "Compares every database file (at its restore place) and every log the server ever\n"
        "wrote, truncated ones included, with its expected content. Prints one DIFFERS line\n"
        "per difference and exits with 1 when there is any.\n",
        {},
        {},
        1,
        1,
        Check}},
      {"fault",
       {"Usage: tarvex-sim fault SERVER add JSON\n"
        "       tarvex-sim fault SERVER clear\n"
        "       tarvex-sim fault SERVER list\n"
        "Adds a fault to the server's description, removes them all, or lists them. A fault\n"
        "is a JSON object, for example\n"
        "  '{\"kind\":\"fail\",\"call\":\"HrESEBackupReadFile\",\"use\":3,\"code\":\"0xC7FF1234\"}'\n"
        "Kinds: fail, slow, shortRead, sizeMismatch, checksum, destinations (see the\n"
        "simulator's README for their fields).\n",
        {},
        {},
        2,
        3,
        FaultCommand}},
  };
  return commands;
}

}  // namespace

// Works through the arguments with one index: global options, command name, then the command's own
// arguments. Exceptions other than UsageError pass through to the caller.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  size_t i = 0;
  std::optional<fs::path> root;
  // rfind from position 0 can match at the start alone, which makes it a prefix test. Of several
  // --root options the last one counts.
  while (i < args.size() && args[i].rfind("--", 0) == 0) {
    if (args[i] == "--help" || args[i] == "-h") {
      out << kOverview;
      return kOk;
    }
    if (args[i] == "--root" && i + 1 < args.size()) {
      root = fs::path(args[i + 1]);
      i += 2;
      continue;
    }
    err << "tarvex-sim: unknown option " << args[i] << "\n" << kOverview;
    return kUsage;
  }
  if (i == args.size()) {
    err << kOverview;
    return kUsage;
  }
  std::string name = args[i++];
  // Answered before the table lookup, since help has no entry there, and without a network root.
  if (name == "help") {
    if (i < args.size()) {
      auto it = Commands().find(args[i]);
      if (it == Commands().end()) {
        err << "tarvex-sim: no command " << args[i] << "\n";
        return kUsage;
      }
      out << it->second.usage;
    } else {
      out << kOverview;
    }
    return kOk;
  }
  auto it = Commands().find(name);
  if (it == Commands().end()) {
    err << "tarvex-sim: no command " << name << "\n" << kOverview;
    return kUsage;
  }
  const Command& command = it->second;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  // Covers both the parsing and the handler, so a UsageError from either gets the same report.
  try {
    for (; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Ends the run before the argument count and the root are checked, so "create --help" works
      // without a server name. An error in an earlier argument is still reported first.
      if (a == "--help" || a == "-h") {
        out << command.usage;
        return kOk;
      }
      if (a.rfind("--", 0) == 0) {
        if (command.flagOptions.count(a)) {
          options[a] = "";
        } else if (command.valueOptions.count(a)) {
          if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
          // Takes the next argument whatever it looks like, even one that starts with dashes. A
          // repeated option keeps its last value.
          options[a] = args[++i];
        } else {
          throw UsageError{"unknown option " + a};
        }
      } else {
        // Arguments with a single dash, such as "-5", land here too, except -h.
        positional.push_back(a);
      }
    }
    if (positional.size() < command.minPositional || positional.size() > command.maxPositional) {
      throw UsageError{"wrong number of arguments"};
    }
    // The environment is asked after the arguments are found to be in order, and just when --root
    // is absent.
    if (!root) {
      root = NetworkRootFromEnvironment();
      if (root->empty())
        throw UsageError{"no network root: give --root or set TARVEX_NETWORK_ROOT"};
    }
    return command.run(*root, positional, options, out, err);
  } catch (const UsageError& e) {
    err << "tarvex-sim " << name << ": " << e.message << "\n" << command.usage;
    return kUsage;
  }
}

}  // namespace tarvex::sim::tool
