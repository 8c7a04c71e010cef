/*
 * Runs the backup of one storage group as a conversation with the ESE client library and turns
 * what the library hands out into a stream. Prepare opens the conversation, picks the instance and
 * copies what is needed of it into chosen_; Backup writes from that copy, reads the files through
 * the library and then ends the conversation. The library calls take a guard, because an abort on
 * another thread can end the conversation between two of them. End clears context_ and instances_,
 * so running it again makes no further library call.
 */
#include "engines/exchange2000/exchange2000_backup_provider.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "format/exchange2000_layout.h"
#include "format/exchange2000_writer.h"
#include "format/multi_string.h"
#include "platform/log.h"
#include "platform/vendor_lists.h"
#include "streams/backup_input_stream.h"

namespace tarvex {
namespace {

constexpr uint32_t kReadHint = 0x20000;
constexpr uint32_t kSections = 1;
// The two values of the type argument of HrESEBackupSetup; the stream's LogsOnly picks one.
constexpr uint32_t kFullBackup = 1;
constexpr uint32_t kLogsOnlyBackup = 2;

// A string_view must not be built from a null pointer, so a null name becomes an empty one.
std::u16string_view View(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

Exchange2000BackupProvider::Exchange2000BackupProvider(BackupInputStream& stream, Os& os)
    : BackupProvider(stream), client_(os) {}

// Covers a provider dropped between Prepare and Backup: the library is told that the backup
// failed. After a failed Prepare or a finished Backup, context_ is already null.
Exchange2000BackupProvider::~Exchange2000BackupProvider() { (void)End(false); }

// The scope is held until the call has returned, which keeps End from freeing what the call is
// using. Callers read context_ inside the lambda, not before it, because an earlier value may
// already have been ended.
template <typename LibraryCall>
HRESULT Exchange2000BackupProvider::OnConversation(LibraryCall&& call) {
  auto scope = Guard().Call();
  if (!scope) return kConversationEnded;
  return std::forward<LibraryCall>(call)();
}

HRESULT Exchange2000BackupProvider::Prepare() {
  if (!client_.IsLoaded()) return kHrDllNotFound;
  const HRESULT hr = OpenConversation();
  // The result of End is dropped so that the caller sees the failure that stopped the opening.
  if (Failed(hr)) (void)End(false);
  return hr;
}

HRESULT Exchange2000BackupProvider::OpenConversation() {
  // Not under the guard: the cut takes the ActiveBackups lock.
  std::u16string wanted;
  HRESULT hr = stream().CutComponentName(&wanted);
  if (Failed(hr)) return hr;
  // The name is compared as the library's names are: up to its first NUL.
  wanted.resize(std::char_traits<char16_t>::length(wanted.c_str()));

  hr = OnConversation([&] {
    uint32_t count = 0;
    EseInstanceRecord* instances = nullptr;
    void* context = nullptr;
    HRESULT prepared = client_.HrESEBackupPrepare(stream().ServerName(), stream().ComponentName(),
                                                  &count, &instances, &context);
    // Kept even on failure: whatever the library handed out is ended by End.
    instances_.Reset(instances);
    instances_.traits().count = count;
    context_ = context;
    return prepared;
  });
  if (Failed(hr)) {
    LogMessage("HrESEBackupPrepare failed %08x\n", hr);
    return hr;
  }

  bool found = false;
  hr = ChooseInstance(wanted, &found);
  if (Failed(hr)) return hr;
  if (!found) {
    LogMessage("Failed to find instance '%ls'\n", wanted);
    return kEFail;
  }
  LogMessage("Backup up inst %ls\n", chosen_.name);

  const uint32_t type = stream().LogsOnly() ? kLogsOnlyBackup : kFullBackup;
  // Kept apart from the setup result, so a failed copy is returned without being logged as a
  // failed setup.
  HRESULT copied = kSOk;
  hr = OnConversation([&] {
    HRESULT setup = client_.HrESEBackupSetup(context_, chosenId_, type);
    // In the same turn, so no abort can free the record between the two.
    if (Succeeded(setup)) copied = CopyChosenInstance();
    return setup;
  });
  if (Failed(hr)) {
    LogMessage("Failed to setup %08x\n", hr);
    return hr;
  }
  return Failed(copied) ? copied : hr;
}

// A missing name is not an error here: it returns kSOk with *found false. Failure codes are left
// for an ended conversation or a lack of memory.
HRESULT Exchange2000BackupProvider::ChooseInstance(const std::u16string& wanted, bool* found) {
  *found = false;
  return OnConversation([&]() -> HRESULT {
    const uint32_t count = instances_.traits().count;
    for (uint32_t i = 0; i < count && instances_.valid(); ++i) {
      const EseInstanceRecord& record = instances_.get()[i];
      LogMessage("%d %ls\n", static_cast<int32_t>(i), record.name);
      // The walk goes on after a match: of two records with the name, the later one counts.
      if (record.name != nullptr && View(record.name) == wanted) {
        *found = true;
        // An index into the library's array, good only while instances_ holds that array;
        // CopyChosenInstance uses it in a later turn.
        chosenIndex_ = i;
        chosenId_ = record.id;
      }
    }
    if (!*found) return kSOk;
    try {
      chosen_.name.assign(View(instances_.get()[chosenIndex_].name));
    } catch (const std::bad_alloc&) {
      return kEOutOfMemory;
    }
    return kSOk;
  });
}

// Takes no guard itself, so it has to be called from within an OnConversation lambda, as
// OpenConversation does.
HRESULT Exchange2000BackupProvider::CopyChosenInstance() {
  const EseInstanceRecord& record = instances_.get()[chosenIndex_];
  if (record.databaseCount != 0 && record.databases == nullptr) {
    LogMessage("Instance %ls reports %u databases without their records\n", chosen_.name,
               record.databaseCount);
    return kHrInvalidData;
  }
  try {
    chosen_.databases.clear();
    chosen_.databases.resize(record.databaseCount);
    for (uint32_t i = 0; i < record.databaseCount; ++i) {
      const EseDatabaseRecord& database = record.databases[i];
      DatabaseCopy& copy = chosen_.databases[i];
      copy.name.assign(View(database.name));
      std::copy(std::begin(database.guid), std::end(database.guid), copy.guid.begin());
      // A null list is stored as an empty one; the copy keeps every terminator.
      if (database.files != nullptr) {
        // The length is passed explicitly because a plain assignment would stop at the first NUL:
        // of the list "a", NUL, "b", NUL, NUL only "a" would be left.
        copy.fileList.assign(database.files, MultiStringUnits(database.files));
      } else {
        copy.fileList.assign(1, u'\0');
      }
    }
  } catch (const std::bad_alloc&) {
    // Leaves no half-filled list of databases behind.
    chosen_.databases.clear();
    return kEOutOfMemory;
  }
  return kSOk;
}

// The library gets the outcome first, then its instance array back, then the end of the
// conversation. The array is released even without a context, since Prepare keeps whatever a
// failed call handed out.
HRESULT Exchange2000BackupProvider::End(bool success) {
  auto ending = Guard().Ending();
  (void)ending;
  HRESULT hr = kSOk;
  if (context_ != nullptr) (void)client_.HrESEBackupInstanceEnd(context_, success ? 1 : 0);
  instances_.Reset();
  if (context_ != nullptr) {
    hr = client_.HrESEBackupEnd(context_);
    if (Failed(hr)) LogMessage("HrESEBackupEnd failed %08x\n", hr);
    context_ = nullptr;
  }
  return hr;
}

HRESULT Exchange2000BackupProvider::Backup() {
  bool truncated = false;
  HRESULT hr = BackupStorageGroup(&truncated);
  // Ends the conversation on both outcomes; when the backup itself failed, that failure wins over
  // the result of End.
  HRESULT ended = End(Succeeded(hr));
  if (Failed(hr)) return hr;
  // Once the logs are truncated the stream is the only copy of them: the backup is
  // committed, and a failed end of the conversation (End logs it) must not make the client
  // discard it.
  return truncated && Failed(ended) ? hr : ended;
}

HRESULT Exchange2000BackupProvider::BackupStorageGroup(bool* truncated) {
  BackupInputStream& sink = stream();
  HRESULT hr =
      exchange2000::WriteStreamHeaderAndNames(sink, sink.ComponentName(), chosen_.name.c_str(),
                                              static_cast<uint32_t>(chosen_.databases.size()));
  if (Failed(hr)) return hr;
  for (const DatabaseCopy& database : chosen_.databases) {
    hr = exchange2000::WriteDatabaseRecord(sink, std::span<const uint8_t, 16>(database.guid),
                                           database.name.c_str(), database.fileList.c_str());
    if (Failed(hr)) return hr;
  }

  // A file element starts with its size and carries no name, so a reader can match files to the
  // records only by position. The order here has to stay that of the records and their lists.
  for (size_t i = 0; i < chosen_.databases.size(); ++i) {
    LogMessage("backing up %08x\n", static_cast<uint32_t>(i));
    for (const char16_t* path = chosen_.databases[i].fileList.c_str(); *path != u'\0';
         path = NextMultiStringEntry(path)) {
      LogMessage("backing up file %ls\n", path);
      hr = BackupFile(path);
      if (Failed(hr)) {
        LogMessage("BackupElement db failed %08x\n", hr);
        return hr;
      }
    }
  }

  hr = BackupLogs();
  if (Failed(hr)) return hr;
  // Only a client that has read the whole stream and then closed has it: before that,
  // truncating would leave logs that no stored backup holds.
  hr = sink.AwaitCommit();
  if (Failed(hr)) return hr;
  if (!sink.KeepLogs()) {
    hr = OnConversation([&] { return client_.HrESEBackupTruncateLogs(context_); });
    *truncated = Succeeded(hr);
  }
  return hr;
}

HRESULT Exchange2000BackupProvider::BackupLogs() {
  // Owns the list on every return path, including a failed file copy halfway through it.
  ScopedEseList owned(EseListTraits{&client_});
  HRESULT hr = OnConversation(
      [&] { return client_.HrESEBackupGetLogAndPatchFiles(context_, owned.Receive()); });
  if (Failed(hr)) {
    LogMessage("HrESEBackupGetLogAndPatchFiles failed %08x\n", hr);
    return hr;
  }
  const char16_t* logList = owned.get();
  hr = exchange2000::WriteLogHeaderAndList(stream(), logList);
  if (Failed(hr)) return hr;
  // A null list has been announced by the header and has no entries to walk.
  if (logList == nullptr) return hr;
  for (const char16_t* path = logList; *path != u'\0'; path = NextMultiStringEntry(path)) {
    LogMessage("backing up log file %ls\n", path);
    hr = BackupFile(path);
    if (Failed(hr)) {
      LogMessage("BackupElement logs failed %08x\n", hr);
      return hr;
    }
  }
  return hr;
}

HRESULT Exchange2000BackupProvider::BackupFile(const char16_t* path) {
  void* file = nullptr;
  uint64_t size = 0;
  HRESULT hr = OnConversation([&] {
    return client_.HrESEBackupOpenFile(context_, path, kReadHint, kSections, &file, &size);
  });
  if (Failed(hr)) {
    LogMessage("HrESEBackupOpenFile failed %08x\n", hr);
    return hr;
  }
  hr = CopyFileBytes(path, file, size);
  HRESULT closed = kConversationEnded;
  // The file is closed even when the copy failed. If the conversation has ended meanwhile, no call
  // is made and kConversationEnded stands, which fails a copy that had succeeded.
  if (auto cleanup = Guard().Cleanup()) closed = client_.HrESEBackupCloseFile(context_, file);
  if (Failed(closed)) LogMessage("HrESEBackupCloseFile failed %08x\n", closed);
  return Failed(hr) ? hr : closed;
}

HRESULT Exchange2000BackupProvider::CopyFileBytes(const char16_t* path, void* file, uint64_t size) {
  BackupInputStream& sink = stream();
  HRESULT hr = exchange2000::WriteFileHeader(sink, size);
  if (Failed(hr)) {
    LogMessage("WriteStream element header failed %08x\n", hr);
    return hr;
  }
  LogMessage("size should = %I64u\n", size);

  using exchange2000::kPieceSize;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPieceSize]);
  if (!buffer) return kEOutOfMemory;
  // The header has announced `size` bytes: never more go into the stream, and fewer would
  // leave a reader out of step, so either is a failed backup.
  uint64_t total = 0;
  for (;;) {
    uint32_t read = 0;
    hr = OnConversation([&] {
      // Asks for a whole piece even when the announced size is reached: only a read of 0 bytes
      // ends the file, and surplus bytes show up here.
      return client_.HrESEBackupReadFile(context_, file, buffer.get(), kPieceSize, &read);
    });
    if (Failed(hr)) {
      LogMessage("HrESEBackupReadFile failed %08x\n", hr);
      return hr;
    }
    if (read == 0) {
      LogMessage("Read total %I64u\n", total);
      if (total != size) {
        LogMessage("File %ls: size announced %I64u, bytes delivered %I64u\n", path, size, total);
        return kHrReadFault;
      }
      return kSOk;
    }
    // A count above the buffer's size cannot be used as a length for the write below.
    if (read > kPieceSize) {
      LogMessage("File %ls: %u bytes delivered for a read of %u\n", path, read, kPieceSize);
      return kHrReadFault;
    }
    // Cannot wrap, because total never exceeds size. With 65536 announced and 65537 delivered in
    // pieces of 16384, four reads fill total to 65536; the fifth returns 1 with room 0, so keep is
    // 0, nothing is written and the copy fails.
    const uint64_t room = size - total;
    const uint32_t keep = read <= room ? read : static_cast<uint32_t>(room);
    if (keep != 0) {
      hr = sink.WriteExact(buffer.get(), keep);
      if (Failed(hr)) {
        LogMessage("WriteStream data failed %08x\n", hr);
        return hr;
      }
    }
    total += keep;
    if (keep != read) {
      LogMessage("File %ls: size announced %I64u, bytes delivered %I64u\n", path, size,
                 total + (read - keep));
      return kHrReadFault;
    }
  }
}

}  // namespace tarvex
