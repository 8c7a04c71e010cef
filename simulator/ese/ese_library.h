// The inner parts of the ESEBCLI2.DLL stand-in that its export files share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ese_api.h"
#include "simulator/conversation.h"
#include "simulator/ese/ese_codes.h"
#include "simulator/handles.h"
#include "simulator/state.h"
#include "simulator/write_behind_file.h"

namespace tarvex::sim::ese {

inline constexpr const char* kLibrary = "ESE";
inline constexpr ConversationCodes kCodes{kInvalidContext, kContextEnded};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct BackupFile {
  std::string drivePath;
  FilePtr file;
  uint64_t size = 0;         // announced at open: the size on disk
  uint64_t deliverable = 0;  // what the reads deliver (a size fault makes it differ)
  uint64_t position = 0;
  std::optional<uint64_t> badPage;  // a page that fails its checksum
};

class BackupConversation : public Conversation {
 public:
  using Conversation::Conversation;
  std::string service;
  const void* instances = nullptr;  // the instance array handed out by HrESEBackupPrepare

  bool setUp = false;
  bool instanceEnded = false;
  uint64_t instanceId = 0;
  uint32_t type = 0;
  std::unique_ptr<InProgressMark> mark;
  std::set<std::string> readable;  // folded drive paths the backup may open
  std::vector<uint32_t> listed;    // log generations that the listing named
  std::vector<std::string> patchFiles;
  bool listedPatchFiles = false;  // the listing named them
  std::map<const void*, BackupFile> files;

  const StorageGroup* Group() const { return description().FindStorageGroup(instanceId); }
};

struct RestoreTarget {
  std::string drivePath;
  std::filesystem::path host;
  uint64_t size = 0;
};

struct RestoreFile {
  std::string path;  // as the client named it
  std::filesystem::path host;
  std::unique_ptr<WriteBehindFile> file;  // all bytes are on the disk once it is closed
  uint64_t written = 0;
};

class RestoreConversation : public Conversation {
 public:
  using Conversation::Conversation;
  std::string service;
  uint64_t instanceId = 0;
  std::string recordKey;  // of this restore's record in the state
  std::string logPath;    // the environment's log path (drive path)
  std::unique_ptr<InProgressMark> mark;
  std::vector<RestoreTarget> announced;
  std::vector<const void*> destinationLists;
  std::map<const void*, RestoreFile> files;
  bool completed = false;

  const StorageGroup* Group() const { return description().FindStorageGroup(instanceId); }
};

HandleTable<BackupConversation>& BackupContexts();
HandleTable<RestoreConversation>& RestoreContexts();
const void* NextFileHandle();

// For a call that names a server: finds it and checks its kind, then meets the call's
// faults. On failure answers the code (and traces the line when the server is known).
int32_t OpenServer(const char16_t* name, std::string_view call, TraceLine& line, Server* server);

// Traces `line` with the code of a call that a fault failed.
template <class C>
auto TraceWith(TraceLine& line) {
  return [&line](C& c, int32_t code) { c.trace().Call(line.Result(code)); };
}

}  // namespace tarvex::sim::ese
