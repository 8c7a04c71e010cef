/*
 * Creates simulated servers on disk, changes their settings, adds logs, and wipes, checks and
 * describes them. MakeDescription builds a description in memory, CreateServer saves it and writes
 * the files it names, and the other functions work on a Server opened from the result. Settings
 * live in the description, which the Set functions change in memory and then save; log generations
 * and backup records live in the state, read through StateStore. Expected content is derived from
 * the content seed and an identity, so CheckServer can recompute what CreateServer wrote, as long
 * as seed and drive paths stay the same.
 */
#include "simulator/server_tools.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "simulator/content.h"
#include "simulator/logs.h"
#include "simulator/state.h"
#include "simulator/text.h"

namespace tarvex::sim {

namespace fs = std::filesystem;

namespace {

const char* const kOrdinals[] = {"First", "Second", "Third", "Fourth"};

// The first four groups get an ordinal word, later ones a number: index 3 gives "Fourth Storage
// Group", index 4 gives "Storage Group 5". The bound must match the length of kOrdinals.
std::string StorageGroupName(uint32_t index) {
  if (index < 4) return std::string(kOrdinals[index]) + " Storage Group";
  return "Storage Group " + std::to_string(index + 1);
}

// Draws the two halves from ContentKey under the suffixes "#1" and "#2", so the GUID depends on
// nothing but seed and identity. Shifting stores each half lowest byte first, whatever the host's
// byte order.
Guid MakeGuid(uint64_t seed, const std::string& identity) {
  Guid g{};
  uint64_t a = ContentKey(seed, identity + "#1"), b = ContentKey(seed, identity + "#2");
  for (int i = 0; i < 8; ++i) {
    g[i] = static_cast<uint8_t>(a >> (8 * i));
    g[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  // The version sits in byte 7, not 6, because a GUID's third field is little-endian in Windows
  // memory: 0xAB becomes 0x4B. The line after it sets the variant in the top two bits of byte 8:
  // 0xFF becomes 0xBF.
  g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);  // a version 4 GUID
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
  return g;
}

// A log series with its key in the state and the name that AddLogs compares with its group filter.
// `logs` points into the description, which must outlive this and keep its vectors unchanged.
struct LogSeriesRef {
  const LogSeries* logs;
  std::string key;
  std::string group;
};

// Lists storage groups, then components. MakeDescription fills just one of the two, so callers
// need no test of the server kind.
std::vector<LogSeriesRef> AllLogSeries(const ServerDescription& d) {
  std::vector<LogSeriesRef> all;
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups)
      all.push_back({&g.logs, StorageGroupLogKey(g.id), g.name});
  }
  for (const auto& c : d.components) all.push_back({&c.logs, ComponentLogKey(c.name), c.name});
  return all;
}

// The patch files that the last successful full backup of storage group `id` listed.
std::vector<std::string> LastFullBackupPatchFiles(const nlohmann::json& state, uint64_t id) {
  const nlohmann::json* backups = nullptr;
  // Both keys are tested before indexing, because operator[] on a const json requires the key to
  // exist. A state without backups yields an empty list.
  if (state.contains("ese") && state["ese"].contains("backups")) backups = &state["ese"]["backups"];
  if (backups == nullptr || !backups->is_array()) return {};
  // Walks backwards to meet the newest record first, which relies on new backups being appended at
  // the end. Records of other groups, of other types and of failed backups are passed over.
  for (auto it = backups->rbegin(); it != backups->rend(); ++it) {
    const nlohmann::json& b = *it;
    if (!b.is_object() || b.value("storageGroup", uint64_t{0}) != id || b.value("type", 0u) != 1u ||
        !b.value("succeeded", false)) {
      continue;
    }
    std::vector<std::string> patches;
    if (b.contains("patchFiles") && b["patchFiles"].is_array()) {
      for (const nlohmann::json& p : b["patchFiles"]) {
        if (p.is_string()) patches.push_back(p.get<std::string>());
      }
    }
    // The first match ends the search even if its list is empty; an older full backup is not
    // consulted.
    return patches;
  }
  return {};
}

struct FileJob {
  std::string drivePath;
  fs::path host;
  uint64_t key;
  uint64_t size;
};

// The pointers lead into `d` and hold only while it lives and its vectors are not resized.
// CheckServer reports database differences in this order.
std::vector<const DatabaseFile*> AllDatabaseFiles(const ServerDescription& d) {
  std::vector<const DatabaseFile*> files;
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      for (const auto& db : g.databases) {
        for (const auto& f : db.files) files.push_back(&f);
      }
    }
  }
  for (const auto& c : d.components) {
    for (const auto& f : c.files) files.push_back(&f);
  }
  return files;
}

// Writes the jobs on a few threads, biggest first.
bool WriteFiles(std::vector<FileJob> jobs, std::string* error) {
  // Taking big files first keeps a long job from starting last, when the other threads have run
  // out of work.
  std::sort(jobs.begin(), jobs.end(),
            [](const FileJob& a, const FileJob& b) { return a.size > b.size; });
  std::atomic<size_t> next{0};
  std::mutex mutex;
  bool ok = true;
  auto work = [&] {
    // The atomic increment hands each index to one thread, so the job list needs no lock. A
    // failure does not stop the loop: the remaining jobs are still tried, and `error` keeps the
    // message stored last.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      std::string e;
      if (!WriteContentFile(jobs[i].host, jobs[i].key, jobs[i].size, &e)) {
        // `ok` and `error` are shared by the workers. They are read without the lock only after
        // the joins below.
        std::lock_guard<std::mutex> lock(mutex);
        ok = false;
        *error = e;
      }
    }
  };
  // hardware_concurrency may return 0, hence the lower bound of one. The line after it avoids
  // having more threads than jobs: 3 jobs on 16 cores give 8, then 3.
  unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
  threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(jobs.size(), 1)));
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread is a worker too: 3 threads mean two in the pool.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return ok;
}

// Gathers the drives that CreateServer makes as "C$", "D$" and so on. C is included even if no
// path uses it, and restore paths count, so a restore can go to a drive that holds no original
// file. A path for which DriveLetter gives 0 adds nothing.
std::set<char> DriveLetters(const ServerDescription& d) {
  std::set<char> drives = {'C'};
  auto add = [&](const std::string& path) {
    if (char letter = DriveLetter(path)) drives.insert(letter);
  };
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      add(g.logs.directory);
      add(g.restoreLogPath);
      for (const auto& db : g.databases) {
        for (const auto& f : db.files) {
          add(f.path);
          add(f.restorePath);
        }
      }
    }
  }
  for (const auto& c : d.components) {
    add(c.logs.directory);
    add(c.checkpointPath);
    for (const auto& f : c.files) {
      add(f.path);
      add(f.restorePath);
    }
    for (const auto& l : c.Locations()) add(l.path);
  }
  return drives;
}

bool Save(const Server& server, std::string* error) {
  return SaveDescription(server.directory(), server.description(), error);
}

}  // namespace

ServerDescription MakeDescription(const CreateOptions& o) {
  ServerDescription d;
  d.kind = o.kind;
  d.name = o.name;
  d.contentSeed = o.seed;
  if (o.kind == ServerKind::kExchange2000) {
    d.restoreWrites = o.restoreWrites;
    // Counts groups over the whole server, while `k` restarts in each service. Ids, directories
    // and log base names come from this counter; display names come from `k` and repeat. With 2
    // services of 1 group, both groups are "First Storage Group", in SG1 and SG2.
    uint32_t groupIndex = 0;
    for (uint32_t s = 0; s < o.services; ++s) {
      Service service;
      service.annotation = s == 0 ? "Microsoft Information Store"
                                  : "Microsoft Information Store " + std::to_string(s + 1);
      service.displayName = service.annotation;
      for (uint32_t k = 0; k < o.storageGroups; ++k, ++groupIndex) {
        StorageGroup g;
        g.name = StorageGroupName(k);
        g.id = ContentKey(o.seed, "storage group " + std::to_string(groupIndex));
        std::string sg = "SG" + std::to_string(groupIndex + 1);
        g.logs.directory = "C:\\Program Files\\Exchsrvr\\" + sg;
        char base[8];
        // Two hex digits: group 0 gives "E00", group 10 gives "E0A".
        std::snprintf(base, sizeof base, "E%02X", groupIndex);
        g.logs.baseName = base;
        g.logs.extension = ".log";
        g.logs.size = o.logSize;
        g.circularLogging = o.circularLogging;
        g.mounted = o.mounted;
        for (uint32_t j = 0; j < o.databases; ++j) {
          Database db;
          // Database 1 of a group is the public store, the others are mailbox stores: j = 0, 1, 2
          // gives the stems priv1, pub1, priv2.
          std::string stem = j == 1 ? "pub1" : "priv" + std::to_string(j == 0 ? 1 : j);
          db.name = j == 1   ? "Public Folder Store"
                    : j == 0 ? "Mailbox Store"
                             : "Mailbox Store " + std::to_string(j);
          // Groups after the first add their directory name: "Mailbox Store (EXCH1)" in SG1, but
          // "Mailbox Store (SG2) (EXCH1)" in SG2.
          if (groupIndex > 0) db.name += " (" + sg + ")";
          db.name += " (" + o.name + ")";
          // The identity holds positions, not names, so two servers made with the same seed share
          // GUIDs at the same positions.
          db.guid =
              MakeGuid(o.seed, "database " + std::to_string(groupIndex) + "." + std::to_string(j));
          std::string dir = "D:\\Exchsrvr\\" + sg + "\\";
          db.files.push_back({dir + stem + ".edb", o.databaseSize, "", 0});
          if (o.streamingSize > 0)
            db.files.push_back({dir + stem + ".stm", o.streamingSize, "", 0});
          g.databases.push_back(std::move(db));
        }
        service.storageGroups.push_back(std::move(g));
      }
      d.services.push_back(std::move(service));
    }
  } else {
    // The Exchange 5.5 layout is fixed at two components. The options for services, storage
    // groups, databases and streaming files have no effect here.
    d.storeRunning = o.storeRunning;
    Component mdb;
    mdb.name = "Exchange MDB Database";
    mdb.files = {{"C:\\exchsrvr\\MDBDATA\\PRIV.EDB", o.databaseSize, "", 0x01},
                 {"C:\\exchsrvr\\MDBDATA\\PUB.EDB", o.databaseSize, "", 0x02}};
    mdb.logs = {"C:\\exchsrvr\\MDBDATA", "EDB", ".LOG", o.logSize, 0x21};
    mdb.checkpointPath = "C:\\exchsrvr\\MDBDATA";
    Component ds;
    ds.name = "Exchange DS Database";
    ds.files = {{"C:\\exchsrvr\\DSADATA\\DIR.EDB", o.databaseSize, "", 0x03}};
    ds.logs = {"C:\\exchsrvr\\DSADATA", "EDB", ".LOG", o.logSize, 0x22};
    ds.checkpointPath = "C:\\exchsrvr\\DSADATA";
    d.components = {mdb, ds};
  }
  return d;
}

bool CreateServer(const fs::path& networkRoot, const ServerDescription& description, uint32_t logs,
                  std::string* error) {
  std::error_code ec;
  if (description.name.empty()) {
    *error = "a server needs a name";
    return false;
  }
  fs::path existing;
  // Only a directory that holds a description file counts as an existing server; a bare directory
  // of that name is used as it is.
  if (FindEntryIgnoringCase(networkRoot, description.name, &existing) &&
      fs::exists(existing / kDescriptionFileName, ec)) {
    *error = "server " + description.name + " exists already";
    return false;
  }
  fs::path directory = networkRoot / description.name;
  fs::create_directories(directory, ec);
  for (char letter : DriveLetters(description)) {
    fs::create_directories(directory / (std::string(1, letter) + "$"), ec);
  }
  if (ec) {
    *error = "cannot create " + directory.string() + ": " + ec.message();
    return false;
  }
  // The description must be on disk before OpenAt, which loads it from there. The opened server is
  // then needed to resolve drive paths.
  if (!SaveDescription(directory, description, error)) return false;
  Server server;
  if (Server::OpenAt(networkRoot, description.name, &server, error) != ServerError::kNone) {
    return false;
  }
  std::vector<FileJob> jobs;
  // Files are written at their original path, even if a restore path is set. The key comes from
  // that path too, and CheckServer computes the same key when it looks at the restore place.
  for (const DatabaseFile* f : AllDatabaseFiles(description)) {
    FileJob job{
        f->path, {}, ContentKey(description.contentSeed, DatabaseFileIdentity(f->path)), f->size};
    // All database paths are resolved before WriteFiles starts, so a bad one fails before any
    // database file is written.
    if (!server.HostPath(f->path, &job.host)) {
      *error = "bad database path " + f->path;
      return false;
    }
    jobs.push_back(std::move(job));
  }
  if (!WriteFiles(std::move(jobs), error)) return false;
  // Log directories are made separately because they need not hold a database file: by default an
  // Exchange 2000 server has its logs on C and its databases on D.
  for (const auto& series : AllLogSeries(description)) {
    fs::path hostDirectory;
    if (server.HostPath(series.logs->directory, &hostDirectory)) {
      fs::create_directories(hostDirectory, ec);
    }
    LogSeriesState after;
    if (!WriteNewLogs(server, *series.logs, series.key, logs, &after, error)) return false;
  }
  return true;
}

// Stops at the first series that fails; logs already written to earlier series stay. The server
// can be const because generations are recorded in the state, not in the description.
bool AddLogs(const Server& server, uint32_t count, const std::string& group, std::string* error) {
  bool found = false;
  for (const auto& series : AllLogSeries(server.description())) {
    // Names must match exactly, including case. A name that groups of two services share selects
    // both.
    if (!group.empty() && series.group != group) continue;
    found = true;
    LogSeriesState after;
    if (!WriteNewLogs(server, *series.logs, series.key, count, &after, error)) return false;
  }
  if (!found) {
    *error = "no storage group or component \"" + group + "\"";
    return false;
  }
  return true;
}

// Sets the flag on each matching group, then saves once. Without a match, nothing is changed or
// saved.
bool SetMounted(Server& server, bool mounted, const std::string& group, std::string* error) {
  if (server.description().kind != ServerKind::kExchange2000) {
    *error = "mounting is for Exchange 2000 servers; an Exchange 5.5 store service runs or not";
    return false;
  }
  bool found = false;
  for (auto& s : server.description().services) {
    for (auto& g : s.storageGroups) {
      if (!group.empty() && g.name != group) continue;
      g.mounted = mounted;
      found = true;
    }
  }
  if (!found) {
    *error = "no storage group \"" + group + "\"";
    return false;
  }
  return Save(server, error);
}

bool SetStoreRunning(Server& server, bool running, std::string* error) {
  if (server.description().kind != ServerKind::kExchange55) {
    *error = "the store service is an Exchange 5.5 setting; Exchange 2000 stores are mounted";
    return false;
  }
  server.description().storeRunning = running;
  return Save(server, error);
}

bool SetRestoreWrites(Server& server, RestoreWrites writes, std::string* error) {
  server.description().restoreWrites = writes;
  return Save(server, error);
}

// Replaces the whole list, so an empty one clears the faults.
bool SetFaults(Server& server, std::vector<Fault> faults, std::string* error) {
  server.description().faults = std::move(faults);
  return Save(server, error);
}

// Refusals come first, then the paths are collected, then files are deleted, so a refusal or an
// unreadable state leaves the files alone. The state is not changed: CheckServer afterwards still
// expects the deleted files and reports them missing.
bool WipeServer(const Server& server, std::string* error) {
  const ServerDescription& d = server.description();
  if (d.kind == ServerKind::kExchange55 && d.storeRunning) {
    *error = "the store service of " + server.name() + " runs; stop it before wiping";
    return false;
  }
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      if (g.mounted) {
        *error = "the stores of " + g.name + " are mounted; dismount them before wiping";
        return false;
      }
    }
  }
  std::vector<std::string> paths;
  for (const DatabaseFile* f : AllDatabaseFiles(d)) {
    paths.push_back(f->path);
    if (!f->restorePath.empty()) paths.push_back(f->restorePath);
  }
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      for (const auto& db : g.databases) paths.push_back(PatchFilePath(db));
    }
  }
  nlohmann::json state;
  if (!StateStore(server.directory()).Read(&state)) {
    *error = "cannot read the state of " + server.name();
    return false;
  }
  for (const auto& series : AllLogSeries(d)) {
    LogSeriesState st = ReadLogSeries(state, series.key);
    // Starts at 1 whatever `st.first` is, and goes one past the last recorded generation: with
    // last = 3 it lists 1 to 4. Generations without a file are passed over below.
    for (uint32_t gen = 1; gen <= st.last + 1 && gen != 0; ++gen) {
      paths.push_back(LogPath(*series.logs, gen));
    }
    paths.push_back(CurrentLogPath(*series.logs));
  }
  for (const auto& path : paths) {
    fs::path host;
    std::error_code ec;
    if (!server.HostPath(path, &host)) continue;
    // Files already gone are no error, so a wipe that stopped halfway can be run again.
    if (fs::is_regular_file(host, ec)) {
      fs::remove(host, ec);
      if (ec) {
        *error = "cannot delete " + host.string() + ": " + ec.message();
        return false;
      }
    }
  }
  return true;
}

CheckReport CheckServer(const Server& server) {
  CheckReport report;
  const ServerDescription& d = server.description();
  // `drivePath` names the file in the report, `place` is where its bytes are looked for; they
  // differ for a moved database and for patch files. The count goes up before the path is
  // resolved, so a bad path is counted as well.
  auto check = [&](const std::string& drivePath, const std::string& place, uint64_t key,
                   uint64_t size) {
    ++report.filesChecked;
    fs::path host;
    if (!server.HostPath(place, &host)) {
      report.differences.push_back(drivePath + ": bad path " + place);
      return;
    }
    Comparison c = CompareWithContent(host, key, size);
    if (c.status != Comparison::Status::kSame) {
      std::string line = drivePath;
      if (place != drivePath) line += " (at " + place + ")";
      report.differences.push_back(line + ": " + Describe(c, size));
    }
  };
  for (const DatabaseFile* f : AllDatabaseFiles(d)) {
    check(f->path, f->RestorePlace(), ContentKey(d.contentSeed, DatabaseFileIdentity(f->path)),
          f->size);
  }
  nlohmann::json state;
  // Without the state, the log ranges and the backup list are unknown. The check ends here,
  // keeping the database results and adding this as a difference.
  if (!StateStore(server.directory()).Read(&state)) {
    report.differences.push_back(server.name() + ": the state cannot be read");
    return report;
  }
  for (const auto& series : AllLogSeries(d)) {
    LogSeriesState st = ReadLogSeries(state, series.key);
    // Truncated generations lie in this range and count as missing until they are restored. The
    // test for 0 ends the loop when `last` is the largest uint32_t: ++gen then wraps to 0, which
    // would still be <= last.
    for (uint32_t gen = st.first; gen <= st.last && gen != 0; ++gen) {
      std::string path = LogPath(*series.logs, gen);
      check(path, path, LogContentKey(d, *series.logs, gen), series.logs->size);
    }
  }
  // The patch files of a storage group's last full backup: its restore puts them beside the
  // logs, into the restore's log path.
  for (const auto& s : d.services) {
    for (const auto& g : s.storageGroups) {
      for (const std::string& patch : LastFullBackupPatchFiles(state, g.id)) {
        // D:\Exchsrvr\SG1\priv1.pat is looked for as priv1.pat in the restore log path, while its
        // key still comes from the full original path.
        const size_t slash = patch.find_last_of('\\');
        const std::string name = slash == std::string::npos ? patch : patch.substr(slash + 1);
        check(patch, g.RestoreLogPath() + "\\" + name,
              ContentKey(d.contentSeed, PatchFileIdentity(patch)), kPatchFileSize);
      }
    }
  }
  return report;
}

std::string DescribeServer(const Server& server) {
  const ServerDescription& d = server.description();
  nlohmann::json state;
  (void)StateStore(server.directory()).Read(&state);
  std::ostringstream out;
  out << "server " << server.name() << " ("
      << (d.kind == ServerKind::kExchange2000 ? "Exchange 2000" : "Exchange 5.5")
      << "), content seed " << d.contentSeed << "\n";
  out << "  directory " << server.directory().string() << "\n";
  auto logs = [&](const LogSeries& l, const std::string& key, const std::string& indent) {
    LogSeriesState st = ReadLogSeries(state, key);
    out << indent << "logs " << l.directory << "\\" << l.baseName << "*" << l.extension << ", "
        << l.size << " bytes each";
    // A first generation above the last one means that no log has been closed yet.
    if (st.last >= st.first) {
      out << ", generations " << st.first << ".." << st.last;
    } else {
      out << ", no closed generation";
    }
    if (st.truncatedThrough) out << ", truncated through " << st.truncatedThrough;
    // std::hex stays in force on the stream, so it is set back for the decimal numbers that
    // follow.
    if (l.typeCode) out << ", type code 0x" << std::hex << l.typeCode << std::dec;
    out << "\n";
  };
  auto file = [&](const DatabaseFile& f, const std::string& indent) {
    out << indent << f.path << "  " << f.size << " bytes";
    if (f.typeCode) out << ", type code 0x" << std::hex << f.typeCode << std::dec;
    if (!f.restorePath.empty()) out << ", restored to " << f.restorePath;
    out << "\n";
  };
  if (d.kind == ServerKind::kExchange2000) {
    out << "  restore writes: "
        << (d.restoreWrites == RestoreWrites::kClient ? "client (0xC7FF0FA5)" : "library") << "\n";
    for (const auto& s : d.services) {
      out << "  service \"" << s.annotation << "\"\n";
      for (const auto& g : s.storageGroups) {
        out << "    storage group \"" << g.name << "\" id " << g.id
            << (g.mounted ? ", mounted" : ", dismounted")
            << (g.circularLogging ? ", circular logging" : "") << "\n";
        logs(g.logs, StorageGroupLogKey(g.id), "      ");
        for (const auto& db : g.databases) {
          out << "      database \"" << db.name << "\" " << FormatGuid(db.guid) << "\n";
          for (const auto& f : db.files) file(f, "        ");
        }
      }
    }
  } else {
    out << "  store service " << (d.storeRunning ? "running" : "stopped") << "\n";
    for (const auto& c : d.components) {
      out << "  component \"" << c.name << "\"\n";
      for (const auto& f : c.files) file(f, "    ");
      logs(c.logs, ComponentLogKey(c.name), "    ");
      for (const auto& l : c.Locations()) {
        out << "    location " << l.code << ": " << l.path << "\n";
      }
    }
  }
  if (!d.faults.empty()) {
    // Converting the whole description reuses its JSON form for the faults, so no second text
    // format has to be kept in step.
    nlohmann::json j = d;
    out << "  faults " << j["faults"].dump() << "\n";
  }
  return out.str();
}

}  // namespace tarvex::sim
