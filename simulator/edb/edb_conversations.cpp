/*
 * Keeps what a backup or restore holds while it runs and gives it back at the end. Taking the mark
 * reserves a component in the server's directory, under separate names for backup and restore. A
 * restore can also lock the store's files and write a record into the server's state. Finishing
 * releases all of it and closes the trace, so it must come last.
 */
#include "simulator/edb/edb_conversations.h"

#include <system_error>

#include "simulator/edb/edb_server.h"

namespace tarvex::sim::edb {

namespace fs = std::filesystem;

namespace {

int32_t MarkResult(os::FileLock::Result result, int32_t busy) {
  switch (result) {
    case os::FileLock::Result::kTaken: return 0;
    case os::FileLock::Result::kBusy: return busy;
    default: return kStateFailed;
  }
}

}  // namespace

BackupConversation::BackupConversation(Server server, size_t component, bool logsOnly)
    : Conversation(kLibrary, std::move(server)), component_(component), logsOnly_(logsOnly) {}

int32_t BackupConversation::TakeMark() {
  // A conversation that already holds its mark succeeds at once; trying again would collide with
  // itself.
  if (mark_) return 0;
  return MarkResult(
      InProgressMark::TryTake(server().directory(), MarkName("backup", component().name), &mark_),
      kBackupInProgress);
}

void BackupConversation::Finish() {
  ended = true;
  file.reset();
  mark_.reset();
  trace().Close();
}

RestoreConversation::RestoreConversation(Server server, size_t component)
    : Conversation(kLibrary, std::move(server)), component_(component) {}

int32_t RestoreConversation::TakeMark() {
  if (mark_) return 0;
  return MarkResult(
      InProgressMark::TryTake(server().directory(), MarkName("restore", component().name), &mark_),
      kRestoreInProgress);
}

size_t RestoreConversation::HoldStoreFiles() {
  for (const auto& f : component().files) {
    // A location set for the file's type code wins over the file's own restore place.
    std::string place = LocationPath(component(), f.typeCode).value_or(f.RestorePlace());
    fs::path host;
    if (!server().HostPath(place, &host)) continue;
    std::unique_ptr<os::FileLock> lock;
    // A place the store cannot hold (its directory is gone) fails the client's open anyway.
    if (os::FileLock::TryTake(host, true, &lock) == os::FileLock::Result::kTaken) {
      storeLocks_.push_back(std::move(lock));
    }
  }
  return storeLocks_.size();
}

void RestoreConversation::Finish() {
  ended = true;
  storeLocks_.clear();
  mark_.reset();
  trace().Close();
}

bool RestoreConversation::Record(const std::function<void(nlohmann::json& record)>& change) {
  return StateStore(server().directory()).Update([&](nlohmann::json& state) {
    nlohmann::json& record = state[kRestoreRecords][component().name];
    // A record left by another conversation or process is replaced, while later calls of this
    // restore add to its own.
    if (!record.is_object() || record.value("conversation", uint64_t{0}) != id() ||
        record.value("process", uint64_t{0}) != os::ProcessId()) {
      record = {{"conversation", id()}, {"process", os::ProcessId()}};
    }
    change(record);
  });
}

HandleTable<BackupConversation>& BackupTable() {
  static HandleTable<BackupConversation> table(0xED1);
  return table;
}

HandleTable<RestoreConversation>& RestoreTable() {
  static HandleTable<RestoreConversation> table(0xED2);
  return table;
}

}  // namespace tarvex::sim::edb
