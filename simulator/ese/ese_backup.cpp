// The backup conversation of ESEBCLI2.DLL: prepare, set up, read the files, list and
// truncate the logs, end.
#include <algorithm>
#include <cstring>
#include <deque>
#include <system_error>
#include <vector>

#include "simulator/allocations.h"
#include "simulator/content.h"
#include "simulator/export_guard.h"
#include "simulator/ese/ese_library.h"
#include "simulator/logs.h"
#include "simulator/text.h"

namespace tarvex::sim::ese {
namespace {

namespace fs = std::filesystem;

// Owns all the memory that the records handed to the client point into, so one free releases it
// together. The strings sit in a deque because adding to its end leaves the existing elements in
// place. In a vector, growth would move them, and the pointer to a short string, stored inside the
// string object, would dangle.
struct InstanceInfo {
  std::vector<EseInstanceRecord> records;
  std::deque<std::vector<EseDatabaseRecord>> databases;
  std::deque<std::u16string> strings;
  std::u16string emptyList = std::u16string(1, u'\0');  // a multi-string of no entry
};

// An exact match anywhere in the list wins over one that differs in case, hence two passes. With
// services "ab" and "AB", asking for "AB" finds the second. The name must not be null.
const Service* FindService(const ServerDescription& d, const char16_t* name) {
  std::string wanted = ToUtf8(std::u16string_view(name));
  for (const auto& s : d.services) {
    if (s.annotation == wanted) return &s;
  }
  for (const auto& s : d.services) {
    if (EqualsIgnoreCase(s.annotation, wanted)) return &s;
  }
  return nullptr;
}

// Looks only inside the service the conversation was prepared for, so the id of another service's
// group isn't found. The plain comparison is enough, since c.service was copied from the
// description. The result points into the conversation's description and must not outlive it.
const StorageGroup* FindGroup(const BackupConversation& c, uint64_t id) {
  for (const auto& s : c.description().services) {
    if (s.annotation != c.service) continue;
    for (const auto& g : s.storageGroups) {
      if (g.id == id) return &g;
    }
  }
  return nullptr;
}

std::unique_ptr<HeldBlock<InstanceInfo>> MakeInstanceInfo(const Service& service) {
  auto block = std::make_unique<HeldBlock<InstanceInfo>>();
  InstanceInfo& info = block->value;
  // One slot more than needed, so that a service without storage groups still gets a buffer. Its
  // address is what the client receives and later frees by.
  info.records.reserve(service.storageGroups.size() + 1);
  for (const auto& g : service.storageGroups) {
    auto& databases = info.databases.emplace_back();
    for (const auto& db : g.databases) {
      EseDatabaseRecord record{};
      record.name = info.strings.emplace_back(ToUtf16(db.name)).c_str();
      record.annotation = info.strings.emplace_back(ToUtf16(db.name)).c_str();
      std::vector<std::u16string> files;
      for (const auto& f : db.files) files.push_back(ToUtf16(f.path));
      // The joined list has NULs between its entries. The string keeps the whole of it, while the
      // record points to its start.
      record.files = info.strings.emplace_back(JoinMultiString(files)).c_str();
      std::memcpy(record.guid, db.guid.data(), 16);
      databases.push_back(record);
    }
    EseInstanceRecord record{};
    record.id = g.id;
    record.name = info.strings.emplace_back(ToUtf16(g.name)).c_str();
    record.databaseCount = static_cast<uint32_t>(databases.size());
    // Taken after the last push_back, since growth of the vector would move the array.
    record.databases = databases.empty() ? nullptr : databases.data();
    info.records.push_back(record);
  }
  return block;
}

// Clearing the map destroys the BackupFile objects, and their streams close with them. The flag
// decides only whether leftovers are traced as the client's fault: they are in a backup it calls
// successful, not in one that was given up.
void CloseFiles(BackupConversation& c, bool success) {
  for (auto& [handle, file] : c.files) {
    if (success) c.trace().ClientFault(client_fault::kFileStillOpen, file.drivePath);
  }
  c.files.clear();
}

// Ends the instance's backup: files closed, patch files gone, the mark dropped, and the
// backup recorded.
void EndInstance(BackupConversation& c, bool succeeded) {
  CloseFiles(c, succeeded);
  // What a restore of this backup brings back besides the databases and the logs.
  const std::vector<std::string> patchFiles = c.listedPatchFiles ? c.patchFiles
                                                                 : std::vector<std::string>();
  // Works on the full list, listed to the client or not, while the record below gets the copy
  // taken above. Errors of the removal are ignored, so a patch file that is already gone doesn't
  // matter.
  for (const auto& patch : c.patchFiles) {
    fs::path host;
    std::error_code ec;
    if (c.server().HostPath(patch, &host)) fs::remove(host, ec);
  }
  c.patchFiles.clear();
  // Must follow the removal of the patch files. Once the mark is free, another backup of this
  // group can write patch files to the same paths, and a later removal here would delete those.
  c.mark.reset();
  // From here on the calls that need a running instance answer kNotSetUp, and HrESEBackupEnd
  // doesn't record the backup a second time.
  c.instanceEnded = true;
  (void)StateStore(c.server().directory()).Update([&](nlohmann::json& state) {
    nlohmann::json& backups = state["ese"]["backups"];
    // In a state with no backups yet, the lookup above has just created a null value, which
    // becomes an empty list here.
    if (!backups.is_array()) backups = nlohmann::json::array();
    backups.push_back({{"process", os::ProcessId()},
                       {"conversation", c.id()},
                       {"storageGroup", c.instanceId},
                       {"type", c.type},
                       {"succeeded", succeeded},
                       {"logs", c.listed},
                       {"patchFiles", patchFiles}});
    // Keeps the newest 50: the 51st record pushes out the oldest, at the front.
    if (backups.size() > 50) backups.erase(backups.begin());
  });
}

// Writes the trace line and hands the code back, so that a refusal is traced and returned in one
// statement.
int32_t Traced(Conversation& c, TraceLine& line, int32_t hr) {
  c.trace().Call(line.Result(hr));
  return hr;
}

}  // namespace
}  // namespace tarvex::sim::ese

using namespace tarvex::sim;
using namespace tarvex::sim::ese;
namespace fs = std::filesystem;

// Opens the conversation that the other calls work on. Two things are registered separately: the
// context, which HrESEBackupEnd ends, and the instance array, which ESEBackupFreeInstanceInfo
// frees. The outputs are zeroed early and filled in last, after both registrations, so a failure
// in between leaves the client with nulls and a count of 0.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupPrepare(
    const char16_t* server, const char16_t* service, uint32_t* count, EseInstanceRecord** instances,
    void** context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupPrepare";
    TraceLine line(kCall);
    line.Str("server", server).Str("service", service);
    // No server is open yet, so there is no directory to trace into.
    if (!count || !instances || !context) return kInvalidParameter;
    *count = 0;
    *instances = nullptr;
    *context = nullptr;
    Server s;
    if (int32_t hr = OpenServer(server, kCall, line, &s)) return hr;
    // The lookup builds a string view from the name, so a null name must be caught here. It ends
    // as kServiceNotFound.
    const Service* found = service ? FindService(s.description(), service) : nullptr;
    if (!found) {
      TraceCall(s.directory(), kLibrary, line.Result(kServiceNotFound));
      return kServiceNotFound;
    }
    auto block = MakeInstanceInfo(*found);
    // Remains valid when the block is moved below, because moving the unique_ptr leaves the block
    // itself where it is.
    EseInstanceRecord* array = block->value.records.data();
    uint32_t n = static_cast<uint32_t>(block->value.records.size());
    // Annotation and directory are copied before the server moves into the conversation. After
    // that move, found, which points into the description of s, must not be used.
    std::string annotation = found->annotation;
    fs::path directory = s.directory();
    auto conversation = std::make_shared<BackupConversation>(kLibrary, std::move(s));
    conversation->service = annotation;
    conversation->instances = array;
    void* handle = BackupContexts().Add(conversation);
    Allocations::Instance().Add(array, std::move(block), BlockKind::kInstanceInfo, directory,
                                kLibrary, kCall);
    conversation->trace().Call(
        line.Result(0).Num("count", n).Ptr("instances", array).Ptr("context", handle));
    *count = n;
    *instances = array;
    *context = handle;
    return 0;
  });
}

// Chooses the one storage group that the conversation backs up. Type 1 is a full backup, which
// makes the database files readable and writes a patch file for each database. Type 2 covers the
// logs alone. The refusals come before the mark is taken, and the conversation counts as set up
// only when everything has worked.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupSetup(
    void* context, uint64_t instanceId, uint32_t type) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupSetup";
    TraceLine line(kCall);
    line.Hex("instanceId", instanceId).Num("type", type);
    return OnConversation(
        BackupContexts(), context, kCall, kCodes, kInjected, TraceWith<BackupConversation>(line),
        [&](BackupConversation& c, const CallFaults&) -> int32_t {
          // The flag isn't cleared when the instance ends, so a second storage group needs a
          // conversation of its own.
          if (c.setUp) return Traced(c, line, kAlreadySetUp);
          if (type != 1 && type != 2) return Traced(c, line, kBadBackupType);
          const StorageGroup* g = FindGroup(c, instanceId);
          if (!g) return Traced(c, line, kInstanceNotFound);
          // With circular logging the server reuses its logs, so those written since the last full
          // backup may be gone and a logs-only backup would have gaps.
          if (type == 2 && g->circularLogging) return Traced(c, line, kCircularLogging);
          std::unique_ptr<InProgressMark> mark;
          // The mark is named after the group, so group 16 takes "backup-16" and other groups can
          // be backed up at the same time. Until the setup succeeds it is held by a local
          // variable, and an early return drops it.
          switch (InProgressMark::TryTake(c.server().directory(),
                                          "backup-" + std::to_string(instanceId), &mark)) {
            case os::FileLock::Result::kTaken: break;
            case os::FileLock::Result::kBusy: return Traced(c, line, kBackupInProgress);
            default: return Traced(c, line, kStateFailed);
          }
          if (type == 1) {
            for (const auto& db : g->databases) {
              // Paths are folded here and again at the open, so the client may spell them in
              // another case. Patch files are written now but don't become readable until
              // HrESEBackupGetLogAndPatchFiles lists them.
              for (const auto& f : db.files) c.readable.insert(FoldCase(f.path));
              std::string patch = PatchFilePath(db);
              fs::path host;
              std::string error;
              if (!c.server().HostPath(patch, &host) ||
                  !WriteContentFile(
                      host, ContentKey(c.description().contentSeed, PatchFileIdentity(patch)),
                      kPatchFileSize, &error)) {
                return Traced(c, line, kStateFailed);
              }
              c.patchFiles.push_back(patch);
            }
          } else {
            // A logs-only backup reports the databases without their files.
            Allocations::Instance().With(c.instances, [&](Block& b) {
              // The cast relies on c.instances being the array HrESEBackupPrepare registered with
              // a block of this type. The client holds the same array, so it sees the change
              // through the pointer it already has.
              InstanceInfo& info = static_cast<HeldBlock<InstanceInfo>&>(b).value;
              for (auto& record : info.records) {
                if (record.id != instanceId) continue;
                for (uint32_t i = 0; i < record.databaseCount; ++i) {
                  // The empty list lives in the same block as the records, so the pointer lasts as
                  // long as they do.
                  record.databases[i].files = info.emptyList.c_str();
                }
              }
            });
          }
          c.mark = std::move(mark);
          c.setUp = true;
          c.instanceId = instanceId;
          c.type = type;
          return Traced(c, line, 0);
        });
  });
}

// Opens a file that setup or the log listing made readable. The handle returned is a key into
// c.files, and the size is that of the file on disk, even where a configured fault makes the reads
// deliver more or less.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupOpenFile(
    void* context, const char16_t* path, uint32_t readHint, uint32_t sections, void** file,
    uint64_t* size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupOpenFile";
    TraceLine line(kCall);
    line.Str("path", path).Hex("readHint", readHint).Num("sections", sections);
    return OnConversation(
        BackupContexts(), context, kCall, kCodes, kInjected, TraceWith<BackupConversation>(line),
        [&](BackupConversation& c, const CallFaults&) -> int32_t {
          if (!path || !file || !size) return Traced(c, line, kInvalidParameter);
          *file = nullptr;
          *size = 0;
          if (!c.setUp || c.instanceEnded) return Traced(c, line, kNotSetUp);
          // Opening a second file is traced as the client's fault but still goes ahead, and both
          // files stay usable under their own handles.
          for (const auto& [handle, open] : c.files) {
            c.trace().ClientFault(client_fault::kFileStillOpen, open.drivePath);
          }
          std::string drivePath = ToUtf8(std::u16string_view(path));
          fs::path host;
          // A log is refused here until the client has asked for the log list, even if the file
          // exists.
          if (!c.readable.count(FoldCase(drivePath)) || !c.server().HostPath(drivePath, &host)) {
            return Traced(c, line, kFileNotInBackup);
          }
          BackupFile opened;
          opened.drivePath = drivePath;
          opened.file.reset(std::fopen(host.string().c_str(), "rb"));
          std::error_code ec;
          uint64_t onDisk = fs::file_size(host, ec);
          if (!opened.file || ec) return Traced(c, line, kReadFailed);
          // Reads go straight into the client's buffer: one copy (reading ahead in blocks
          // costs a second one, and measured slower).
          std::setvbuf(opened.file.get(), nullptr, _IONBF, 0);
          opened.size = onDisk;
          // For a file of 100 bytes, a delta of -30 gives 70 deliverable bytes: the cast wraps and
          // the unsigned sum wraps back. A delta of -200 would go below zero, so it gives 0.
          int64_t delta = c.faults().SizeDelta(drivePath);
          opened.deliverable = delta < 0 && static_cast<uint64_t>(-delta) > onDisk
                                   ? 0
                                   : onDisk + static_cast<uint64_t>(delta);
          // Keeps the number of the page, so an offset anywhere inside a page marks the whole of
          // it.
          if (auto bad = c.faults().ChecksumErrorAt(drivePath)) opened.badPage = *bad / kPageSize;
          const void* handle = NextFileHandle();
          c.files.emplace(handle, std::move(opened));
          *file = const_cast<void*>(handle);
          *size = onDisk;
          c.trace().Call(line.Result(0).Ptr("file", handle).Num("size", onDisk));
          return 0;
        });
  });
}

// Delivers the next piece of a file from its current position. Success with *read at 0 means the
// end of the file, if the client asked for more than 0 bytes.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupReadFile(
    void* context, void* file, void* buffer, uint32_t size, uint32_t* read) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupReadFile";
    TraceLine line(kCall);
    line.Ptr("file", file).Num("size", size);
    return OnConversation(
        BackupContexts(), context, kCall, kCodes, kInjected, TraceWith<BackupConversation>(line),
        [&](BackupConversation& c, const CallFaults& faults) -> int32_t {
          if (!read || (!buffer && size > 0)) return Traced(c, line, kInvalidParameter);
          *read = 0;
          // The handle is looked up and not dereferenced, so one that is closed or made up gets
          // kInvalidFile.
          auto it = c.files.find(file);
          if (it == c.files.end()) return Traced(c, line, kInvalidFile);
          BackupFile& f = it->second;
          // With 100 deliverable bytes, position 70 and a request for 50, n is 30. The inner min
          // keeps the subtraction from wrapping below zero.
          uint64_t n =
              std::min<uint64_t>(size, f.deliverable - std::min(f.position, f.deliverable));
          // A limit of 0 means none.
          if (uint32_t limit = faults.PieceLimit(f.drivePath)) n = std::min<uint64_t>(n, limit);
          // Fails when the bad page lies between the first and last page touched: a read over
          // pages 2 to 5 fails for page 4, one over pages 2 to 3 passes. The test on n comes first
          // because n - 1 would wrap at 0. The return precedes both the read and the change of
          // position, so the same request fails again.
          if (f.badPage && n > 0 && f.position / kPageSize <= *f.badPage &&
              (f.position + n - 1) / kPageSize >= *f.badPage) {
            c.trace().Call(line.Result(kChecksum).Num("offset", *f.badPage * kPageSize));
            return kChecksum;
          }
          // When more is deliverable than the disk holds, the rest is zeros. With 100 bytes on
          // disk, 130 deliverable, position 90 and n at 40, 10 bytes are read and 30 are filled
          // in.
          uint64_t fromDisk = f.position < f.size ? std::min(n, f.size - f.position) : 0;
          size_t got = fromDisk ? std::fread(buffer, 1, static_cast<size_t>(fromDisk), f.file.get())
                                : 0;
          // A short read without a stream error isn't a failure: the client gets what there was,
          // and the position advances by that much.
          if (got < fromDisk) {
            if (std::ferror(f.file.get())) return Traced(c, line, kReadFailed);
            n = got;  // the file shrank under the backup
          } else if (n > fromDisk) {
            std::memset(static_cast<uint8_t*>(buffer) + fromDisk, 0,
                        static_cast<size_t>(n - fromDisk));
          }
          f.position += n;
          *read = static_cast<uint32_t>(n);
          c.trace().DataCall(line.Result(0).Num("read", n));
          return 0;
        });
  });
}

extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupCloseFile(void* context,
                                                                            void* file) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupCloseFile";
    TraceLine line(kCall);
    line.Ptr("file", file);
    return OnConversation(BackupContexts(), context, kCall, kCodes, kInjected,
                          TraceWith<BackupConversation>(line),
                          [&](BackupConversation& c, const CallFaults&) -> int32_t {
                            auto it = c.files.find(file);
                            if (it == c.files.end()) return Traced(c, line, kInvalidFile);
                            // Destroys the BackupFile, which closes its stream. Closing the same
                            // handle again gives kInvalidFile.
                            c.files.erase(it);
                            return Traced(c, line, 0);
                          });
  });
}

// Closes the current log, then lists the closed logs followed by the patch files. It has to come
// before the logs are opened or truncated, since it fills both the set of readable paths and the
// list that HrESEBackupTruncateLogs works from.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupGetLogAndPatchFiles(
    void* context, char16_t** files) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupGetLogAndPatchFiles";
    TraceLine line(kCall);
    return OnConversation(
        BackupContexts(), context, kCall, kCodes, kInjected, TraceWith<BackupConversation>(line),
        [&](BackupConversation& c, const CallFaults&) -> int32_t {
          if (!files) return Traced(c, line, kInvalidParameter);
          *files = nullptr;
          const StorageGroup* g = c.Group();
          if (!c.setUp || c.instanceEnded || !g) return Traced(c, line, kNotSetUp);
          // The server closes its current log, so that the backup holds all written so far.
          LogSeriesState series;
          std::string error;
          if (!WriteNewLogs(c.server(), g->logs, StorageGroupLogKey(g->id), 1, &series, &error)) {
            return Traced(c, line, kLogWriteFailed);
          }
          // Remembered so that truncation asks for exactly these logs to go. Logs closed after
          // this call aren't in the backup and have to stay.
          c.listed = ClosedLogsOnDisk(c.server(), g->logs, series);
          std::vector<std::u16string> entries;
          for (uint32_t generation : c.listed) {
            std::string path = LogPath(g->logs, generation);
            c.readable.insert(FoldCase(path));
            entries.push_back(ToUtf16(path));
          }
          for (const auto& patch : c.patchFiles) {
            c.readable.insert(FoldCase(patch));
            entries.push_back(ToUtf16(patch));
          }
          // Tells EndInstance to record the patch files as part of the backup. If the client never
          // asks for the list, the record names none.
          c.listedPatchFiles = true;
          auto block = std::make_unique<HeldBlock<std::u16string>>();
          block->value = JoinMultiString(entries);
          // Taken once the string is in its final place. Moving the block into Allocations doesn't
          // move the string, so the pointer stays good until the client frees the list.
          char16_t* list = block->value.data();
          Allocations::Instance().Add(list, std::move(block), BlockKind::kFileList,
                                      c.server().directory(), kLibrary, kCall);
          *files = list;
          c.trace().Call(line.Result(0).Multi("files", list));
          return 0;
        });
  });
}

extern "C" TARVEX_VENDOR_EXPORT void ESE_CALL ESEBackupFree(void* p) {
  GuardVoid([&] {
    // A null pointer is accepted and leaves no trace line.
    if (!p) return;
    TraceLine line("ESEBackupFree");
    line.Ptr("p", p);
    (void)Allocations::Instance().FreeTraced(p, {BlockKind::kFileList}, kLibrary, line);
  });
}

// Works from the logs of the last listing. A client that never asked for them passes an empty list
// on and deletes no listed log.
extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupTruncateLogs(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupTruncateLogs";
    TraceLine line(kCall);
    return OnConversation(
        BackupContexts(), context, kCall, kCodes, kInjected, TraceWith<BackupConversation>(line),
        [&](BackupConversation& c, const CallFaults&) -> int32_t {
          const StorageGroup* g = c.Group();
          if (!c.setUp || c.instanceEnded || !g) return Traced(c, line, kNotSetUp);
          // With circular logging the server disposes of its own logs, so nothing is named for
          // deletion and the call can still succeed, with 0 traced as deleted.
          std::vector<uint32_t> doomed = g->circularLogging ? std::vector<uint32_t>() : c.listed;
          std::string error;
          if (!TruncateLogs(c.server(), g->logs, StorageGroupLogKey(g->id), doomed, &error)) {
            return Traced(c, line, kStateFailed);
          }
          c.trace().Call(line.Result(0).Num("deleted", doomed.size()));
          return 0;
        });
  });
}

extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupInstanceEnd(void* context,
                                                                              uint32_t succeeded) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupInstanceEnd";
    TraceLine line(kCall);
    line.Num("succeeded", succeeded);
    return OnConversation(BackupContexts(), context, kCall, kCodes, kInjected,
                          TraceWith<BackupConversation>(line),
                          [&](BackupConversation& c, const CallFaults&) -> int32_t {
                            // Refuses a second end as well, which would otherwise record the same
                            // backup twice.
                            if (!c.setUp || c.instanceEnded) return Traced(c, line, kNotSetUp);
                            EndInstance(c, succeeded != 0);
                            return Traced(c, line, 0);
                          });
  });
}

// The array's address alone identifies the block to free. The count goes into the trace and isn't
// compared with the records.
extern "C" TARVEX_VENDOR_EXPORT void ESE_CALL ESEBackupFreeInstanceInfo(
    uint32_t count, EseInstanceRecord* instances) {
  GuardVoid([&] {
    if (!instances) return;
    TraceLine line("ESEBackupFreeInstanceInfo");
    line.Num("count", count).Ptr("instances", instances);
    (void)Allocations::Instance().FreeTraced(instances, {BlockKind::kInstanceInfo}, kLibrary, line);
  });
}

extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupEnd(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupEnd";
    TraceLine line(kCall);
    // Serves both as the handler for a failure set on the call and as the normal ending with 0, so
    // the cleanup is the same either way.
    auto end = [&](BackupConversation& c, int32_t hr) {
      // A client that leaves without HrESEBackupInstanceEnd has its backup recorded as failed, and
      // the mark and the patch files are removed.
      if (c.setUp && !c.instanceEnded) EndInstance(c, false);
      CloseFiles(c, false);
      c.ended = true;
      // The result has to be written before the trace is closed on the next line.
      c.trace().Call(line.Result(hr));
      c.trace().Close();
      return hr;
    };
    // A failure set on the end still ends the conversation: the client can't try again.
    return OnConversation(BackupContexts(), context, kCall, kCodes, kInjected, end,
                          [&](BackupConversation& c, const CallFaults&) { return end(c, 0); });
  });
}
