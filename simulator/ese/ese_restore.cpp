// The restore conversation of ESEBCLI2.DLL: open, add the databases (answering their
// destinations), take or refuse the files, the environment, completion, close.
#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "simulator/allocations.h"
#include "simulator/export_guard.h"
#include "simulator/ese/ese_library.h"
#include "simulator/text.h"

namespace tarvex::sim::ese {
namespace {

namespace fs = std::filesystem;

// The block behind one GetEnvironment answer. environment.logPath points into the logPath string
// beside it, so both must live and be freed together.
struct Environment {
  EseRestoreEnvironment environment{};  // what the client sees comes first
  std::u16string logPath;
};

// Writes the call's trace line with its result and hands the same code back, so a refusal can be
// traced and returned in one statement.
int32_t Traced(Conversation& c, TraceLine& line, int32_t hr) {
  c.trace().Call(line.Result(hr));
  return hr;
}

// Process 412 with conversation 3 gives "p412-c3". The process id keeps apart the records of two
// processes that work on the same server directory.
std::string RecordKey(const RestoreConversation& c) {
  return "p" + std::to_string(os::ProcessId()) + "-c" + std::to_string(c.id());
}

// Edits this restore's record in the state.
bool UpdateRecord(const RestoreConversation& c,
                  const std::function<void(nlohmann::json&)>& change) {
  // Indexing creates what is missing on the way, so the first call for a key gives `change` a null
  // record to fill. A false result means the state was not updated; callers that depend on the
  // record turn it into kStateFailed.
  return StateStore(c.server().directory()).Update([&](nlohmann::json& state) {
    nlohmann::json& restores = state["ese"]["restores"];
    if (!restores.is_object()) restores = nlohmann::json::object();
    change(restores[c.recordKey]);
  });
}

// Looks sections up with find, not with operator[], so dropping a record never creates an empty
// "ese" or "restores". The result is ignored because a close must go on to its end.
void DropRecord(const RestoreConversation& c) {
  (void)StateStore(c.server().directory()).Update([&](nlohmann::json& state) {
    auto ese = state.find("ese");
    if (ese == state.end()) return;
    auto restores = ese->find("restores");
    if (restores != ese->end() && restores->is_object()) restores->erase(c.recordKey);
  });
}

// With `success` set, each file the client left open is reported as a client fault. An abandoned
// restore may leave files open without a report.
void CloseFiles(RestoreConversation& c, bool success) {
  for (auto& [handle, file] : c.files) {
    if (success) c.trace().ClientFault(client_fault::kFileStillOpen, file.path);
  }
  // The handles end here too: a later write or close with one of them finds no entry and answers
  // kInvalidFile.
  c.files.clear();
}

// An extra destination (a fault): beside the database's first file.
std::string ExtraDestination(const Database& db, int64_t index) {
  // Index 0 on a database without files gives "C:\extra.edb.extra0".
  std::string first = db.files.empty() ? "C:\\extra.edb" : db.files.front().RestorePlace();
  return first + ".extra" + std::to_string(index);
}

}  // namespace
}  // namespace tarvex::sim::ese

using namespace tarvex::sim;
using namespace tarvex::sim::ese;
namespace fs = std::filesystem;

// Finds the storage group, claims it, writes its record and only then hands out a handle. Each
// failure after the null check leaves *context null, and a claim already taken ends with the local
// objects that own it.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreOpen(
    const char16_t* server, const char16_t* service, const char16_t* instance,
    const char16_t* restoreLogPath, void** context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreOpen";
    TraceLine line(kCall);
    line.Str("server", server).Str("service", service).Str("instance", instance);
    line.Str("restoreLogPath", restoreLogPath);
    // No server is known at this point, so there is no trace to write to and this refusal returns
    // without a line.
    if (!context) return kInvalidParameter;
    *context = nullptr;
    Server s;
    if (int32_t hr = OpenServer(server, kCall, line, &s)) return hr;
    // Until a conversation exists there is no c.trace(), so refusals are written through the
    // server's directory.
    auto fail = [&](int32_t hr) {
      TraceCall(s.directory(), kLibrary, line.Result(hr));
      return hr;
    };
    if (!service || !instance) return fail(kInvalidParameter);
    std::string wantedService = ToUtf8(std::u16string_view(service));
    std::string wantedInstance = ToUtf8(std::u16string_view(instance));
    const Service* foundService = nullptr;
    const StorageGroup* group = nullptr;
    // The service matches without regard to case, the instance name exactly: "first storage group"
    // does not find "First Storage Group". Keeping the two results apart lets the client learn
    // which of the names was wrong.
    for (const auto& sv : s.description().services) {
      if (!EqualsIgnoreCase(sv.annotation, wantedService)) continue;
      foundService = &sv;
      for (const auto& g : sv.storageGroups) {
        if (g.name == wantedInstance) group = &g;
      }
    }
    if (!foundService) return fail(kServiceNotFound);
    if (!group) return fail(kInstanceNotFound);
    // Checked before the mark is taken, so a refused open of mounted stores doesn't hold the
    // group.
    if (group->mounted) return fail(kStoresMounted);
    std::unique_ptr<InProgressMark> mark;
    // The mark carries the group's id, so two groups of one server can be restored at the same
    // time while a second restore of the same group is answered with kRestoreInProgress.
    switch (InProgressMark::TryTake(s.directory(), "restore-" + std::to_string(group->id), &mark)) {
      case os::FileLock::Result::kTaken: break;
      case os::FileLock::Result::kBusy: return fail(kRestoreInProgress);
      default: return fail(kStateFailed);
    }
    // Only null falls back to the group's own path; an empty string is taken as given.
    std::string logPath = restoreLogPath ? ToUtf8(std::u16string_view(restoreLogPath))
                                         : group->RestoreLogPath();
    // foundService and group point into the description that s holds. These values are copied out
    // before s is moved into the conversation, and the pointers are not used after that.
    uint64_t id = group->id;
    std::string annotation = foundService->annotation;
    std::string groupName = group->name;
    auto conversation = std::make_shared<RestoreConversation>(kLibrary, std::move(s));
    RestoreConversation& c = *conversation;
    c.service = annotation;
    c.instanceId = id;
    c.logPath = logPath;
    c.mark = std::move(mark);
    c.recordKey = RecordKey(c);
    // If the record can't be written, the conversation has no other owner yet than this function,
    // so returning destroys it together with its mark and the group is free again.
    if (!UpdateRecord(c, [&](nlohmann::json& record) {
          record = {{"storageGroup", id},
                    {"instance", groupName},
                    {"service", annotation},
                    {"status", "open"},
                    {"databases", nlohmann::json::array()}};
        })) {
      c.trace().Call(line.Result(kStateFailed));
      return kStateFailed;
    }
    // Registered last, so a handle never leads to a conversation without a mark or a record.
    void* handle = RestoreContexts().Add(conversation);
    c.trace().Call(line.Result(0).Ptr("context", handle));
    *context = handle;
    return 0;
  });
}

// Answers where the client must put a database's files. The places come from the server's
// description; sourceFiles only decides, by being empty or not, whether there are any. The files
// named here become the ones that HrESERestoreOpenFile accepts and HrESERestoreComplete measures.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreAddDatabase(
    void* context, const char16_t* name, EseGuid guid, const char16_t* sourceFiles,
    char16_t** destinations) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreAddDatabase";
    Guid id;
    std::memcpy(id.data(), guid.bytes, 16);
    TraceLine line(kCall);
    line.Str("name", name).Str("guid", FormatGuid(id)).Multi("sourceFiles", sourceFiles);
    return OnConversation(
        RestoreContexts(), context, kCall, kCodes, kInjected, TraceWith<RestoreConversation>(line),
        [&](RestoreConversation& c, const CallFaults&) -> int32_t {
          if (!name || !destinations) return Traced(c, line, kInvalidParameter);
          *destinations = nullptr;
          const StorageGroup* g = c.Group();
          std::string wanted = ToUtf8(std::u16string_view(name));
          const Database* db = nullptr;
          for (const auto& candidate : g->databases) {
            if (candidate.name == wanted && candidate.guid == id) db = &candidate;
          }
          // Name and GUID must belong to the same database; the right name with another database's
          // GUID is refused.
          if (!db) return Traced(c, line, kDatabaseNotFound);
          std::vector<std::u16string> entries;
          std::vector<RestoreTarget> targets;
          if (!SplitMultiString(sourceFiles).empty()) {
            for (const auto& f : db->files) {
              // The size is the one the description expects. Completion later compares it with the
              // file on the host.
              RestoreTarget t{f.RestorePlace(), {}, f.size};
              // The targets stay local until all of them are mapped, so a failure halfway
              // announces nothing and leaves the conversation as it was.
              if (!c.server().HostPath(t.drivePath, &t.host)) return Traced(c, line, kStateFailed);
              targets.push_back(t);
              entries.push_back(ToUtf16(t.drivePath));
            }
            // A fault can lengthen or shorten the answer. For two files, a delta of 2 appends
            // ".extra0" and ".extra1", -1 drops the last entry, and -3 stops at an empty list.
            // `targets` keeps the real files in each case.
            int64_t delta = c.faults().DestinationDelta(db->name);
            for (int64_t i = 0; i < delta; ++i)
              entries.push_back(ToUtf16(ExtraDestination(*db, i)));
            for (int64_t i = 0; i > delta && !entries.empty(); --i) entries.pop_back();
          }
          auto block = std::make_unique<HeldBlock<std::u16string>>();
          block->value = JoinMultiString(entries);
          // Taken after the string has reached its place in the heap block. Moving the unique_ptr
          // below doesn't move the string, so the pointer stays valid even for a short text stored
          // inside the string object.
          char16_t* list = block->value.data();
          Allocations::Instance().Add(list, std::move(block), BlockKind::kDestinations,
                                      c.server().directory(), kLibrary, kCall);
          // The conversation remembers the list because its close frees it; the client is not
          // expected to.
          c.destinationLists.push_back(list);
          // Extra entries of a fault are not announced: completion checks the real ones.
          c.announced.insert(c.announced.end(), targets.begin(), targets.end());
          (void)UpdateRecord(c, [&](nlohmann::json& record) {
            // The record holds the real destinations. With a fault set they can differ from the
            // list in the trace line, which shows what the client was given.
            nlohmann::json files = nlohmann::json::array();
            for (const auto& t : targets) files.push_back(t.drivePath);
            record["databases"].push_back({{"name", db->name}, {"destinations", files}});
          });
          *destinations = list;
          c.trace().Call(line.Result(0).Multi("destinations", list));
          return 0;
        });
  });
}

// Opens a destination for writing if it was announced by HrESERestoreAddDatabase or lies in the
// log directory. `sections` is traced and has no other effect.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreOpenFile(
    void* context, const char16_t* destination, uint32_t sections, void** file) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreOpenFile";
    TraceLine line(kCall);
    line.Str("destination", destination).Num("sections", sections);
    return OnConversation(
        RestoreContexts(), context, kCall, kCodes, kInjected, TraceWith<RestoreConversation>(line),
        [&](RestoreConversation& c, const CallFaults&) -> int32_t {
          if (!destination || !file) return Traced(c, line, kInvalidParameter);
          *file = nullptr;
          // Completion has already measured the files, so none may be opened and changed
          // afterwards.
          if (c.completed) return Traced(c, line, kRestoreCompleted);
          // A client should close one file before it opens the next. The earlier file is reported
          // but stays open and its handle still works.
          for (const auto& [handle, open] : c.files) {
            c.trace().ClientFault(client_fault::kFileStillOpen, open.path);
          }
          std::string path = ToUtf8(std::u16string_view(destination));
          fs::path host, logDirectory;
          if (!c.server().HostPath(path, &host)) return Traced(c, line, kNotADestination);
          // Compares host paths, not the client's text, so a drive path and a share path that lead
          // to the same file both match.
          bool known = std::any_of(c.announced.begin(), c.announced.end(),
                                   [&](const RestoreTarget& t) { return t.host == host; });
          // Log targets are the environment's log directory, named by the client.
          bool log = c.server().HostPath(c.logPath, &logDirectory) &&
                     host.parent_path().lexically_normal() == logDirectory.lexically_normal();
          // The log directory must be the direct parent: a file in a folder below it is refused.
          // The log's own name is not checked.
          if (!known && !log) return Traced(c, line, kNotADestination);
          // Asked after the destination check, so the client is told to write the file itself only
          // for a place it may write to. *file stays null.
          if (c.description().restoreWrites == RestoreWrites::kClient) {
            return Traced(c, line, kCallerWritesFile);
          }
          std::error_code ec;
          // The error_code form doesn't throw, and its result is not looked at: whether the file
          // can be created is decided by Create below.
          fs::create_directories(host.parent_path(), ec);
          RestoreFile opened;
          opened.path = path;
          opened.host = host;
          opened.file = WriteBehindFile::Create(host);
          if (!opened.file) return Traced(c, line, kWriteFailed);
          // The handle is nothing but a key into c.files; write and close look it up there and
          // never read through it.
          const void* handle = NextFileHandle();
          c.files.emplace(handle, std::move(opened));
          *file = const_cast<void*>(handle);
          c.trace().Call(line.Result(0).Ptr("file", handle));
          return 0;
        });
  });
}

// Adds the buffer to an open file. A null buffer is accepted with size 0. Success means the file
// took the bytes; a disk error may show up at a later write or at the close.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreWriteFile(
    void* context, void* file, const void* buffer, uint32_t size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreWriteFile";
    TraceLine line(kCall);
    line.Ptr("file", file).Num("size", size);
    return OnConversation(RestoreContexts(), context, kCall, kCodes, kInjected,
                          TraceWith<RestoreConversation>(line),
                          [&](RestoreConversation& c, const CallFaults&) -> int32_t {
                            if (!buffer && size > 0) return Traced(c, line, kInvalidParameter);
                            // The search covers this conversation's files, so a handle that was
                            // closed or belongs to another restore answers kInvalidFile.
                            auto it = c.files.find(file);
                            if (it == c.files.end()) return Traced(c, line, kInvalidFile);
                            if (!it->second.file->Write(buffer, size))
                              return Traced(c, line, kWriteFailed);
                            // Counts accepted bytes alone. Two writes of 16384 make the close
                            // report written=32768, and a refused third adds nothing.
                            it->second.written += size;
                            c.trace().DataCall(line.Result(0));
                            return 0;
                          });
  });
}

// Reports whether all the data reached the file. The handle is gone even when this fails, so a
// second close answers kInvalidFile.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreCloseFile(void* context,
                                                                             void* file) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreCloseFile";
    TraceLine line(kCall);
    line.Ptr("file", file);
    return OnConversation(
        RestoreContexts(), context, kCall, kCodes, kInjected, TraceWith<RestoreConversation>(line),
        [&](RestoreConversation& c, const CallFaults&) -> int32_t {
          auto it = c.files.find(file);
          if (it == c.files.end()) return Traced(c, line, kInvalidFile);
          // Read before the erase, which makes `it` invalid.
          uint64_t written = it->second.written;
          bool ok = it->second.file->Close();
          c.files.erase(it);
          c.trace().Call(line.Result(ok ? 0 : kWriteFailed).Num("written", written));
          return ok ? 0 : kWriteFailed;
        });
  });
}

// Each call makes a block of its own, to be given back through ESERestoreFreeEnvironment. Unlike
// destination lists, it is not remembered by the conversation, so closing doesn't free it.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreGetEnvironment(
    void* context, EseRestoreEnvironment** environment) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreGetEnvironment";
    TraceLine line(kCall);
    return OnConversation(
        RestoreContexts(), context, kCall, kCodes, kInjected, TraceWith<RestoreConversation>(line),
        [&](RestoreConversation& c, const CallFaults&) -> int32_t {
          if (!environment) return Traced(c, line, kInvalidParameter);
          auto block = std::make_unique<HeldBlock<Environment>>();
          block->value.logPath = ToUtf16(c.logPath);
          // Set once the string is in the block; changing the string afterwards could leave this
          // pointer dangling.
          block->value.environment.logPath = block->value.logPath.c_str();
          EseRestoreEnvironment* env = &block->value.environment;
          Allocations::Instance().Add(env, std::move(block), BlockKind::kEnvironment,
                                      c.server().directory(), kLibrary, kCall);
          *environment = env;
          c.trace().Call(line.Result(0).Ptr("environment", env).Str("logPath", c.logPath));
          return 0;
        });
  });
}

extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreSaveEnvironment(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreSaveEnvironment";
    TraceLine line(kCall);
    return OnConversation(RestoreContexts(), context, kCall, kCodes, kInjected,
                          TraceWith<RestoreConversation>(line),
                          [&](RestoreConversation& c, const CallFaults&) -> int32_t {
                            // A missing count reads as 0, so the first save stores 1 and the
                            // second 2.
                            bool ok = UpdateRecord(c, [](nlohmann::json& record) {
                              record["environmentSaved"] = record.value("environmentSaved", 0) + 1;
                            });
                            return Traced(c, line, ok ? 0 : kStateFailed);
                          });
  });
}

// Checks that the announced files are there in full, then records the arguments and marks the
// restore complete. A refusal leaves `completed` unset, so the client can write what is missing
// and call again.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreComplete(
    void* context, const char16_t* restoreLogPath, const char16_t* checkpointPath,
    const char16_t* service, uint32_t flags) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreComplete";
    TraceLine line(kCall);
    line.Str("restoreLogPath", restoreLogPath).Str("checkpointPath", checkpointPath);
    line.Str("service", service).Hex("flags", flags);
    return OnConversation(
        RestoreContexts(), context, kCall, kCodes, kInjected, TraceWith<RestoreConversation>(line),
        [&](RestoreConversation& c, const CallFaults&) -> int32_t {
          if (c.completed) return Traced(c, line, kRestoreCompleted);
          // Comes before the sizes are read, so that no file is still open while it is measured.
          CloseFiles(c, true);
          std::vector<std::string> unfinished;
          for (const auto& t : c.announced) {
            std::error_code ec;
            uint64_t size = fs::file_size(t.host, ec);
            // A missing file sets ec and counts as unfinished, as does one that is too long: with
            // 2048 bytes expected, both 2047 and 2049 are refused. The content is not compared.
            if (ec || size != t.size) unfinished.push_back(t.drivePath);
          }
          if (!unfinished.empty()) {
            line.Result(kRestoreIncomplete);
            std::string list;
            for (const auto& u : unfinished) list += (list.empty() ? "" : ", ") + ("\"" + u + "\"");
            c.trace().Call(line.Str("unfinished", "[" + list + "]"));
            return kRestoreIncomplete;
          }
          auto text = [](const char16_t* s) {
            // A null argument is stored as JSON null, which keeps it apart from an empty string.
            return s ? nlohmann::json(ToUtf8(std::u16string_view(s))) : nlohmann::json();
          };
          bool ok = UpdateRecord(c, [&](nlohmann::json& record) {
            record["status"] = "complete";
            record["completion"] = {{"restoreLogPath", text(restoreLogPath)},
                                    {"checkpointPath", text(checkpointPath)},
                                    {"service", text(service)},
                                    {"flags", flags}};
          });
          if (!ok) return Traced(c, line, kStateFailed);
          // Set after the record is stored, so a failed state update can be followed by another
          // attempt.
          c.completed = true;
          return Traced(c, line, 0);
        });
  });
}

// Frees a block from HrESERestoreGetEnvironment, and with it the log path string the client read.
// Null is ignored without a trace line.
extern "C" TARVEX_VENDOR_EXPORT void ESE_CALL ESERestoreFreeEnvironment(
    EseRestoreEnvironment* environment) {
  GuardVoid([&] {
    if (!environment) return;
    TraceLine line("ESERestoreFreeEnvironment");
    line.Ptr("environment", environment);
    (void)Allocations::Instance().FreeTraced(environment, {BlockKind::kEnvironment}, kLibrary,
                                             line);
  });
}

// Ends the conversation. A nonzero `abandon` removes the record but leaves the files already
// written on the host; zero keeps the record with the status it has.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreClose(void* context,
                                                                         uint32_t abandon) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESERestoreClose";
    TraceLine line(kCall);
    line.Num("abandon", abandon);
    auto close = [&](RestoreConversation& c, int32_t hr) {
      CloseFiles(c, abandon == 0);
      // From here on the destination lists the client was given are no longer valid.
      for (const void* list : c.destinationLists) {
        (void)Allocations::Instance().Free(list, {BlockKind::kDestinations}, nullptr, nullptr);
      }
      c.destinationLists.clear();
      if (abandon) DropRecord(c);
      // Released after the record is settled, because another restore of the same group can start
      // as soon as the mark is gone.
      c.mark.reset();
      c.ended = true;
      // The trace is written before it is closed, so this line is the conversation's last.
      c.trace().Call(line.Result(hr));
      c.trace().Close();
      return hr;
    };
    // A failure set on the close still closes: the client can't try again.
    return OnConversation(RestoreContexts(), context, kCall, kCodes, kInjected, close,
                          [&](RestoreConversation& c, const CallFaults&) { return close(c, 0); });
  });
}
