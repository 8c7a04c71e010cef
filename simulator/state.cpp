/*
 * Keeps a server's JSON state and its in-progress locks on disk. Update and Read take `state.lock`
 * first and then use the Unlocked helpers, which do no locking themselves; CountUse goes through
 * Update. The log series functions touch only a json value in memory, so a change made with them
 * lasts only when it happens inside an Update callback. In-progress marks use lock files of their
 * own, independent of the state lock.
 */
#include "simulator/state.h"

#include <fstream>
#include <system_error>

namespace tarvex::sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool ReadUnlocked(const fs::path& file, json* state) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    *state = json::object();
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // With exceptions off, a syntax error comes back as a discarded value. That, or a root that
  // isn't an object, fails the read, so Update stops before it could overwrite the file.
  json parsed = json::parse(in, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return false;
  *state = std::move(parsed);
  return true;
}

// Writes `state.json.new` beside the file and renames it over the old one, so readers never meet a
// half-written state. The caller must hold the state lock, because the temporary name is fixed.
bool WriteUnlocked(const fs::path& file, const json& state) {
  fs::path temporary = file;
  temporary += ".new";
  {
    // The inner scope closes the stream, which flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << state.dump(1) << '\n';
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  return !ec;
}

}  // namespace

bool StateStore::Update(const std::function<void(json& state)>& change) const {
  std::unique_ptr<os::FileLock> lock;
  if (os::FileLock::Take(directory_ / "state.lock", &lock) != os::FileLock::Result::kTaken) {
    return false;
  }
  json state;
  if (!ReadUnlocked(directory_ / kStateFileName, &state)) return false;
  json before = state;
  change(state);
  // An unchanged state isn't written, so a callback that changes nothing doesn't create a missing
  // file.
  if (state == before) return true;
  return WriteUnlocked(directory_ / kStateFileName, state);
}

bool StateStore::Read(json* state) const {
  std::unique_ptr<os::FileLock> lock;
  if (os::FileLock::Take(directory_ / "state.lock", &lock) != os::FileLock::Result::kTaken) {
    return false;
  }
  return ReadUnlocked(directory_ / kStateFileName, state);
}

uint32_t StateStore::CountUse(std::string_view call, uint64_t faultsFingerprint) const {
  uint32_t use = 0;
  bool ok = Update([&](json& state) {
    json& uses = state["uses"];
    std::string fingerprint = std::to_string(faultsFingerprint);
    // On a new state `uses` is null; the is_object test must come first because value() throws on
    // a non-object. A new fingerprint drops the counts of all calls: after three uses under 1, a
    // use under 2 answers 1.
    if (!uses.is_object() || uses.value("faults", std::string()) != fingerprint) {
      uses = json{{"faults", fingerprint}, {"counts", json::object()}};
    }
    json& count = uses["counts"][std::string(call)];
    use = (count.is_number_unsigned() ? count.get<uint32_t>() : 0) + 1;
    count = use;
  });
  // The callback may have set `use` even though the write failed, so a number that wasn't stored
  // is not handed out.
  return ok ? use : 0;
}

std::string StorageGroupLogKey(uint64_t storageGroupId) {
  return "sg:" + std::to_string(storageGroupId);
}

std::string ComponentLogKey(std::string_view component) {
  return "component:" + std::string(component);
}

// A missing or malformed entry gives the defaults, first 1 and last 0, which mean no closed log
// yet.
LogSeriesState ReadLogSeries(const json& state, std::string_view key) {
  LogSeriesState series;
  auto logs = state.find("logs");
  if (logs == state.end() || !logs->is_object()) return series;
  auto it = logs->find(std::string(key));
  if (it == logs->end() || !it->is_object()) return series;
  series.first = it->value("first", 1u);
  series.last = it->value("last", 0u);
  series.truncatedThrough = it->value("truncatedThrough", 0u);
  return series;
}

void WriteLogSeries(json& state, std::string_view key, const LogSeriesState& series) {
  state["logs"][std::string(key)] = {{"first", series.first},
                                     {"last", series.last},
                                     {"truncatedThrough", series.truncatedThrough}};
}

// `*mark` is set only on kTaken; the caller then owns the lock and drops it by destroying the
// mark.
os::FileLock::Result InProgressMark::TryTake(const fs::path& serverDirectory, std::string_view name,
                                             std::unique_ptr<InProgressMark>* mark) {
  std::error_code ec;
  fs::create_directories(serverDirectory / "locks", ec);
  std::unique_ptr<os::FileLock> lock;
  auto result =
      os::FileLock::TryTake(serverDirectory / "locks" / (std::string(name) + ".lock"), true, &lock);
  if (result == os::FileLock::Result::kTaken) {
    *mark = std::unique_ptr<InProgressMark>(new InProgressMark());
    (*mark)->lock_ = std::move(lock);
  }
  return result;
}

// A probe that gets the lock gives it back when `mark` goes out of scope here. Only kBusy counts
// as held.
bool InProgressMark::IsHeld(const fs::path& serverDirectory, std::string_view name) {
  std::unique_ptr<InProgressMark> mark;
  return TryTake(serverDirectory, name, &mark) == os::FileLock::Result::kBusy;
}

}  // namespace tarvex::sim
