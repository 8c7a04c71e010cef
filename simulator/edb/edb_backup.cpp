// The backup half of EDBBCLI.DLL: a conversation on one component lists its database files
// and logs (type code, then name), serves their bytes, and truncates the logs it covered.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/edb_api.h"
#include "simulator/content.h"
#include "simulator/edb/edb_conversations.h"
#include "simulator/edb/edb_server.h"
#include "simulator/export_guard.h"
#include "simulator/logs.h"
#include "simulator/text.h"

namespace tarvex::sim::edb {
namespace {

namespace fs = std::filesystem;

// The file of a backup list that `name` names, with the key of its content.
bool FindListed(const BackupConversation& c, std::string_view name, std::string* path,
                uint64_t* key) {
  // Searches the lists this conversation has handed out, not the component or the disk, so a name
  // is unknown until the matching list call has succeeded. Case is ignored, and `path` receives
  // the listed spelling rather than the client's. `key` seeds the filler that HrBackupRead
  // produces beyond the real end of the file.
  const ServerDescription& d = c.description();
  for (const auto& f : c.listedFiles) {
    if (!EqualsIgnoreCase(f.name, name)) continue;
    *path = f.name;
    *key = ContentKey(d.contentSeed, DatabaseFileIdentity(f.name));
    return true;
  }
  const LogSeries& logs = c.component().logs;
  // The conversation keeps generation numbers, not names, so each path is rebuilt the same way
  // HrBackupGetBackupLogsW built it for the list.
  for (uint32_t g : c.listedLogs) {
    std::string logPath = LogPath(logs, g);
    if (!EqualsIgnoreCase(logPath, name)) continue;
    *path = logPath;
    *key = LogContentKey(d, logs, g);
    return true;
  }
  return false;
}

}  // namespace
}  // namespace tarvex::sim::edb

using namespace tarvex::sim;
using namespace tarvex::sim::edb;

extern "C" {

// Starts a conversation. It is built before the arguments are checked, because the injected faults
// and the trace are reached through it, but it enters BackupTable as the last step. A refused call
// therefore leaves no context behind, and the shared pointer frees the conversation on return.
TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupPrepareW(
    const char16_t* server, const char16_t* component, uint32_t flags, uint32_t backupType,
    void** context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupPrepareW");
    line.Str("server", server)
        .Str("component", component)
        .Hex("flags", flags)
        .Hex("backupType", backupType);
    Server s;
    size_t index = 0;
    std::string detail;
    // A failure can come before or after the server's directory is known. The trace goes into that
    // directory, so with an empty one the code is returned without a trace line.
    if (int32_t hr = OpenComponent(server, component, &s, &index, &detail); hr < 0) {
      if (!s.directory().empty())
        TraceCall(s.directory(), kLibrary, line.Result(hr).Str("reason", detail));
      return hr;
    }
    // Two pairs are accepted: flags 0 with type 1 for a full backup, flags 1 with type 2 for the
    // logs alone. A mix such as flags 1 with type 1 leaves this false and is refused below.
    bool logsOnly = flags == 1 && backupType == 2;
    // `s` is moved from here; everything later must go through `c`.
    auto c = std::make_shared<BackupConversation>(std::move(s), index, logsOnly);
    // An injected failure takes precedence over the argument checks, so it is answered even when
    // `context` is null. A fault with code 0 answers kInjected.
    CallFaults faults = c->faults().Enter("HrBackupPrepareW");
    if (faults.fail) {
      return Refuse(*c, line, faults.code ? static_cast<int32_t>(faults.code) : kInjected,
                    "injected");
    }
    if (!context) return BadArgument(*c, line, "HrBackupPrepareW", "no place for the context");
    if (!logsOnly && !(flags == 0 && backupType == 1)) {
      return Refuse(*c, line, kBadBackupType,
                    "flags and type are 0 and 1, or 1 and 2 for logs only");
    }
    if (!c->description().storeRunning) {
      return Refuse(*c, line, kStoreNotRunning, "the store service is stopped");
    }
    // The calls that work on the conversation store their thread here as well; HrBackupEnd
    // compares against it to tell who is ending the backup.
    c->driver = std::this_thread::get_id();
    *context = BackupTable().Add(c);
    c->trace().Call(line.Result(0).Ptr("context", *context));
    return 0;
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupGetDatabaseNamesW(
    void* context, char16_t** list, uint32_t* size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupGetDatabaseNamesW");
    return OnConversation(BackupTable(), context, "HrBackupGetDatabaseNamesW", kCodes, kInjected,
                          TraceFailure(line), [&](BackupConversation& c, const CallFaults&) {
                            c.driver = std::this_thread::get_id();
                            if (!list)
                              return BadArgument(c, line, "HrBackupGetDatabaseNamesW",
                                                 "no place for the list");
                            // Checked before TakeMark, so a refused request on a logs-only backup
                            // does not reach the mark.
                            if (c.logsOnly())
                              return Refuse(c, line, kNotFullBackup, "a backup of the logs alone");
                            // Both list calls take the mark before they build anything. If it
                            // fails, `*list` is not written and the remembered list stays as it
                            // was.
                            if (int32_t hr = c.TakeMark(); hr < 0)
                              return Refuse(c, line, hr, "marking the backup");
                            std::vector<CodedName> entries;
                            for (const auto& f : c.component().files)
                              entries.push_back({f.typeCode, f.path});
                            std::u16string names = CodedList(entries);
                            *list = HandOut(names, BlockKind::kDatabaseNames,
                                            c.server().directory(), "HrBackupGetDatabaseNamesW");
                            // The size is optional, unlike the list pointer.
                            if (size) *size = ListBytes(names);
                            // Makes these names known to FindListed; without it HrBackupOpenFileW
                            // would refuse every database file.
                            c.listedFiles = entries;
                            c.trace().Call(line.Result(0)
                                               .Ptr("list", *list)
                                               .Raw("names", FormatCodedList(entries))
                                               .Num("size", ListBytes(names)));
                            return 0;
                          });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupGetBackupLogsW(void* context, char16_t** list,
                                                                   uint32_t* size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupGetBackupLogsW");
    return OnConversation(
        BackupTable(), context, "HrBackupGetBackupLogsW", kCodes, kInjected, TraceFailure(line),
        [&](BackupConversation& c, const CallFaults&) {
          c.driver = std::this_thread::get_id();
          if (!list) return BadArgument(c, line, "HrBackupGetBackupLogsW", "no place for the list");
          if (int32_t hr = c.TakeMark(); hr < 0) return Refuse(c, line, hr, "marking the backup");
          nlohmann::json state;
          // The log state is read anew on each call, so a repeated call can list generations that
          // were closed in the meantime.
          if (!StateStore(c.server().directory()).Read(&state)) {
            return Refuse(c, line, kStateFailed, "reading the log state");
          }
          const LogSeries& logs = c.component().logs;
          LogSeriesState series = ReadLogSeries(state, ComponentLogKey(c.component().name));
          std::vector<uint32_t> generations = ClosedLogsOnDisk(c.server(), logs, series);
          std::vector<CodedName> entries;
          for (uint32_t g : generations) entries.push_back({logs.typeCode, LogPath(logs, g)});
          std::u16string names = CodedList(entries);
          *list = HandOut(names, BlockKind::kBackupLogs, c.server().directory(),
                          "HrBackupGetBackupLogsW");
          if (size) *size = ListBytes(names);
          // Replaces any earlier list. These generations are the ones HrBackupOpenFileW accepts
          // from now on and the ones HrBackupTruncateLogs passes on for truncation.
          c.listedLogs = generations;
          // Kept apart from `listedLogs` because a list may be empty and still count as handed
          // out.
          c.logsListed = true;
          c.trace().Call(line.Result(0)
                             .Ptr("list", *list)
                             .Raw("logs", FormatCodedList(entries))
                             .Num("size", ListBytes(names)));
          return 0;
        });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupOpenFileW(void* context, const char16_t* name,
                                                              uint32_t readSize, uint64_t* size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupOpenFileW");
    line.Str("name", name).Num("readSize", readSize);
    // A string view must not be built from a null pointer, so a null name becomes an empty string
    // here and is refused inside the conversation, where the refusal can be traced.
    std::string wanted = name ? ToUtf8(std::u16string_view(name)) : std::string();
    return OnConversation(
        BackupTable(), context, "HrBackupOpenFileW", kCodes, kInjected, TraceFailure(line),
        [&](BackupConversation& c, const CallFaults&) {
          c.driver = std::this_thread::get_id();
          if (!name || !size)
            return BadArgument(c, line, "HrBackupOpenFileW", "no name or no place for the size");
          // With a limit of 0, HrBackupRead would turn down each request for data.
          if (readSize == 0) return BadArgument(c, line, "HrBackupOpenFileW", "read size 0");
          std::string path;
          uint64_t key = 0;
          if (!FindListed(c, wanted, &path, &key)) {
            return Refuse(c, line, kFileNotInBackup, "not in a list of this backup");
          }
          // Opening over an unclosed file is recorded as the client's fault but does not stop the
          // call. A name that is not listed was refused above, and in that case the earlier file
          // stays open.
          if (c.file && c.file->NeedsClose()) {
            c.trace().ClientFault(client_fault::kFileStillOpen,
                                  c.file->name + " when " + path + " was opened");
          }
          // The earlier file is gone from here on, even if the new one cannot be opened; a read
          // after such a failure answers kNoFileOpen.
          c.file.reset();
          fs::path host;
          if (!c.server().HostPath(path, &host))
            return Refuse(c, line, kReadFailed, "no such place");
          // Filled in locally and moved into the conversation once complete, so a failure on the
          // way leaves no half-prepared file there.
          auto open = std::make_unique<OpenBackupFile>();
          open->file.reset(std::fopen(host.string().c_str(), "rb"));
          std::error_code ec;
          uint64_t bytes = open->file ? fs::file_size(host, ec) : 0;
          if (!open->file || ec) return Refuse(c, line, kReadFailed, "cannot open the file");
          // Reads go straight into the client's buffer: one copy (reading ahead in blocks costs a
          // second one, and measured slower).
          std::setvbuf(open->file.get(), nullptr, _IONBF, 0);
          open->name = path;
          open->size = bytes;
          int64_t delta = c.faults().SizeDelta(path);
          // A size fault changes what is delivered, while `*size` still announces the real size.
          // With 8192 bytes, a delta of -4096 delivers 4096 and a delta of -10000 is clamped to 0.
          // The cast of a negative delta relies on unsigned wraparound, which makes the addition a
          // subtraction.
          open->deliverable = delta < 0 && static_cast<uint64_t>(-delta) > bytes
                                  ? 0
                                  : bytes + static_cast<uint64_t>(delta);
          open->readSize = readSize;
          open->contentKey = key;
          // Rounds down to the start of the page: an offset of kPageSize + 1 gives kPageSize.
          if (auto offset = c.faults().ChecksumErrorAt(path))
            open->badPage = *offset / kPageSize * kPageSize;
          c.file = std::move(open);
          *size = bytes;
          c.trace().Call(line.Result(0).Num("size", bytes));
          return 0;
        });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupRead(void* context, void* buffer,
                                                         uint32_t count, uint32_t* delivered) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupRead");
    line.Num("count", count);
    // Cleared before anything can fail, so a refused read reports 0 bytes.
    if (delivered) *delivered = 0;
    return OnConversation(
        BackupTable(), context, "HrBackupRead", kCodes, kInjected, TraceFailure(line),
        [&](BackupConversation& c, const CallFaults& faults) {
          c.driver = std::this_thread::get_id();
          // A null buffer is accepted when `count` is 0, since nothing is written to it then.
          if (!delivered || (!buffer && count > 0)) {
            return BadArgument(c, line, "HrBackupRead", "no buffer or no place for the count");
          }
          OpenBackupFile* f = c.file.get();
          if (!f) return Refuse(c, line, kNoFileOpen, "no file open");
          if (count > f->readSize) {
            return BadArgument(c, line, "HrBackupRead",
                               "count " + std::to_string(count) + " above the read size " +
                                   std::to_string(f->readSize));
          }
          // `position` grows by at most this remainder, so it cannot pass `deliverable` and the
          // subtraction cannot wrap. At the end n is 0 and the call succeeds with 0 bytes, which
          // is how the client sees the end of the file.
          uint64_t n = std::min<uint64_t>(count, f->deliverable - f->position);
          // A limit of 0 means the read is not shortened.
          if (uint32_t limit = faults.PieceLimit(f->name)) n = std::min<uint64_t>(n, limit);
          // Tests whether [position, position + n) overlaps the bad page. A read that ends exactly
          // where the page begins still succeeds. The refusal leaves `position` alone, so
          // repeating the same read fails again.
          if (f->badPage && n > 0 && f->position < *f->badPage + kPageSize &&
              f->position + n > *f->badPage) {
            return Refuse(c, line, kChecksum, "page at " + std::to_string(*f->badPage));
          }
          uint8_t* out = static_cast<uint8_t*>(buffer);
          // Splits the read into bytes from the host file and filler beyond its end. With size
          // 100, deliverable 150, position 80 and n 50, 20 bytes are read from the file and 30 are
          // generated for offset 100 onwards.
          uint64_t real = f->position < f->size ? std::min(n, f->size - f->position) : 0;
          if (real > 0 && std::fread(out, 1, static_cast<size_t>(real), f->file.get()) != real) {
            return Refuse(c, line, kReadFailed, "the file ended early");
          }
          if (n > real)
            FillContent(f->contentKey, f->position + real, out + real,
                        static_cast<size_t>(n - real));
          // Nothing seeks in the host file: reads are sequential, and `position` also counts
          // filler, so it may exceed `size`.
          f->position += n;
          *delivered = static_cast<uint32_t>(n);
          c.trace().DataCall(line.Result(0).Num("delivered", n));
          return 0;
        });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupClose(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupClose");
    return OnConversation(BackupTable(), context, "HrBackupClose", kCodes, kInjected,
                          TraceFailure(line), [&](BackupConversation& c, const CallFaults&) {
                            c.driver = std::this_thread::get_id();
                            if (!c.file) return Refuse(c, line, kNoFileOpen, "no file open");
                            // Name and position are copied first because the reset destroys the
                            // object that holds them. The traced position shows how far the client
                            // had read; closing before the end is accepted.
                            std::string closed = c.file->name;
                            uint64_t position = c.file->position;
                            c.file.reset();
                            c.trace().Call(
                                line.Result(0).Str("file", closed).Num("delivered", position));
                            return 0;
                          });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupTruncateLogs(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrBackupTruncateLogs");
    return OnConversation(
        BackupTable(), context, "HrBackupTruncateLogs", kCodes, kInjected, TraceFailure(line),
        [&](BackupConversation& c, const CallFaults&) {
          c.driver = std::this_thread::get_id();
          // Truncation needs a log list from this conversation. It works from the remembered
          // generations rather than a new look at the disk, so a log closed after the list was
          // made is not among them.
          if (!c.logsListed) return Refuse(c, line, kLogsNotBackedUp, "no log list was handed out");
          std::string error;
          if (!TruncateLogs(c.server(), c.component().logs, ComponentLogKey(c.component().name),
                            c.listedLogs, &error)) {
            return Refuse(c, line, kTruncateFailed, error);
          }
          line.Result(0).Num("truncated", c.listedLogs.size());
          // An empty list is valid, and back() on an empty vector is undefined.
          if (!c.listedLogs.empty()) line.Num("through", c.listedLogs.back());
          c.trace().Call(line);
          return 0;
        });
  });
}

// Ends the conversation even when a failure is injected: the callback still traces and calls
// Finish, and the injected code is merely what the client gets back.
TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrBackupEnd(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    return OnEnd(
        BackupTable(), context, "HrBackupEnd", [&](BackupConversation& c, int32_t injected) {
          // Compared rather than stored, unlike in the other calls. When a different thread ends
          // the backup, a file left open is not held against the client, and the trace names
          // "another thread".
          bool fromDriver = c.driver == std::this_thread::get_id();
          if (c.file && c.file->NeedsClose() && fromDriver) {
            c.trace().ClientFault(client_fault::kFileStillOpen,
                                  c.file->name + " when the backup ended");
          }
          TraceLine line("HrBackupEnd");
          c.trace().Call(line.Result(injected).Str("by", fromDriver ? "client" : "another thread"));
          c.Finish();
          return injected;
        });
  });
}

}  // extern "C"
