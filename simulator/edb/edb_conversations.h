// The two conversations of EDBBCLI.DLL and the tables that hand out their contexts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "simulator/conversation.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/edb_lists.h"
#include "simulator/edb/edb_restore_check.h"
#include "simulator/handles.h"
#include "simulator/os_seam.h"
#include "simulator/state.h"

namespace tarvex::sim::edb {

inline constexpr ConversationCodes kCodes{kInvalidContext, kContextEnded};

// How a call of either conversation answers a failure: traced with its code, and with its
// reason when it refuses.
inline auto TraceFailure(TraceLine& line) {
  return [&line](Conversation& c, int32_t code) { c.trace().Call(line.Result(code)); };
}

inline int32_t Refuse(Conversation& c, TraceLine& line, int32_t code, std::string_view reason) {
  c.trace().Call(line.Result(code).Str("reason", reason));
  return code;
}

inline int32_t BadArgument(Conversation& c, TraceLine& line, std::string_view call,
                           std::string_view what) {
  c.trace().ClientFault(client_fault::kBadArgument, std::string(call) + ": " + std::string(what));
  return Refuse(c, line, kInvalidParameter, what);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file a backup has open: it delivers `deliverable` bytes (the announced size, unless a
// fault says otherwise), bytes past the real end drawn from the file's content.
struct OpenBackupFile {
  std::string name;  // as the list named it
  std::unique_ptr<std::FILE, FileCloser> file;
  uint64_t size = 0;
  uint64_t deliverable = 0;
  uint64_t position = 0;
  uint32_t readSize = 0;
  uint64_t contentKey = 0;
  std::optional<uint64_t> badPage;  // first byte of the page that fails its checksum
  // An empty file has nothing to read: the client may leave it without HrBackupClose.
  bool NeedsClose() const { return size != 0; }
};

class BackupConversation : public Conversation {
 public:
  BackupConversation(Server server, size_t component, bool logsOnly);
  const Component& component() const { return description().components[component_]; }
  bool logsOnly() const { return logsOnly_; }

  // Marks the component as being backed up (at the first list, never at prepare, so that a
  // listing's probe does not collide with a running backup). 0 or the code to answer.
  [[nodiscard]] int32_t TakeMark();
  // Ends it: the file closes, the mark goes, the trace closes. Under `mutex`.
  void Finish();

  std::vector<CodedName> listedFiles;
  std::vector<uint32_t> listedLogs;
  bool logsListed = false;
  std::unique_ptr<OpenBackupFile> file;
  // The thread of the client's last call other than the end: an end from another thread is
  // the client's abort, which may leave a file open.
  std::thread::id driver;

 private:
  size_t component_;
  bool logsOnly_;
  std::unique_ptr<InProgressMark> mark_;
};

class RestoreConversation : public Conversation {
 public:
  RestoreConversation(Server server, size_t component);
  const Component& component() const { return description().components[component_]; }

  [[nodiscard]] int32_t TakeMark();
  // While the store service runs it holds its database files: lock every place a database
  // file is restored to. Answers how many were locked.
  size_t HoldStoreFiles();
  // Releases the files, the mark and the trace. Under `mutex`.
  void Finish();

  // Writes the record of this restore in the server's state (`change` edits it).
  [[nodiscard]] bool Record(const std::function<void(nlohmann::json& record)>& change);

  std::optional<Registration> registration;
  std::optional<int32_t> completeResult;

 private:
  size_t component_;
  std::unique_ptr<InProgressMark> mark_;
  std::vector<std::unique_ptr<os::FileLock>> storeLocks_;
};

HandleTable<BackupConversation>& BackupTable();
HandleTable<RestoreConversation>& RestoreTable();

// Runs `body(conversation, injected)` for a call that ends a conversation. Unlike other
// calls, a fail fault set on it still ends the conversation (the client takes the context for
// dead whatever the answer): `injected` is the code to answer then, else 0.
template <class C, class Body>
int32_t OnEnd(HandleTable<C>& table, const void* handle, std::string_view call, Body&& body) {
  std::shared_ptr<C> conversation = table.Find(handle);
  if (!conversation) return kInvalidContext;
  CallFaults faults = conversation->faults().Enter(call);
  std::lock_guard<std::mutex> lock(conversation->mutex);
  if (conversation->ended) {
    conversation->trace().ClientFault(client_fault::kEndedContext, call);
    return kContextEnded;
  }
  int32_t injected = 0;
  if (faults.fail) injected = faults.code ? static_cast<int32_t>(faults.code) : kInjected;
  return body(*conversation, injected);
}

// The key of the restore records in the server's state.
inline constexpr const char* kRestoreRecords = "edbRestores";

}  // namespace tarvex::sim::edb
