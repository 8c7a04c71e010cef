#include "engines/exchange55/exchange55_backup_provider.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engines/exchange55/exchange55_component_names.h"
#include "format/exchange55_writer.h"
#include "format/multi_string.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "streams/backup_input_stream.h"

namespace tarvex {

Exchange55BackupProvider::Exchange55BackupProvider(BackupInputStream& stream, Os& os)
    : BackupProvider(stream), client_(os) {}

Exchange55BackupProvider::~Exchange55BackupProvider() { (void)EndConversation(); }

template <typename LibraryCall>
bool Exchange55BackupProvider::OnConversation(LibraryCall&& call, HRESULT* result) {
  auto scope = Guard().Call();
  if (!scope) {
    *result = kConversationEnded;
    return false;
  }
  *result = call(backupContext_);
  return true;
}

std::optional<std::string> Exchange55BackupProvider::ErrorText(HRESULT hr) const {
  return client_.LibraryErrorText(hr, false);
}

HRESULT Exchange55BackupProvider::Prepare() {
  const std::u16string_view component = stream().ComponentName();
  // Exact, so that another spelling goes on to Exchange 2000; the library is not asked.
  if (component != exchange55::kMdbComponentName && component != exchange55::kDsComponentName) {
    return kNotServedByExchange55;
  }
  if (!client_.IsLoaded()) return kHrDllNotFound;

  const bool logsOnly = stream().LogsOnly();
  HRESULT hr;
  if (!OnConversation(
          [&](void*) {
            return client_.HrBackupPrepareW(stream().ServerName(), stream().ComponentName(),
                                            logsOnly ? 1 : 0, logsOnly ? 2 : 1, &backupContext_);
          },
          &hr)) {
    return hr;
  }
  if (Failed(hr)) LogMessage("Error initiating backup for 55.\n%s\n", TextOrNull(ErrorText(hr)));
  return hr;
}

HRESULT Exchange55BackupProvider::Backup() {
  // Given back before the conversation ends.
  ScopedEdbList databases(EdbListTraits{&client_});
  ScopedEdbList logs(EdbListTraits{&client_});
  bool truncated = false;
  HRESULT hr = WriteComponent(&databases, &logs, &truncated);
  logs.Reset();
  databases.Reset();
  const HRESULT ended = End(Succeeded(hr));
  if (Failed(hr)) return hr;
  if (truncated && Failed(ended)) {
    // Once the logs are truncated the stream is the only copy of them: the backup is
    // committed, and a failed end of the conversation must not make the client discard it.
    // Its line is the one the close would have logged.
    try {
      LogMessage("%s\n", tarvex::ErrorText(stream().os(), ended));
    } catch (const std::bad_alloc&) {
      // The backup stays committed; only the line is lost.
    }
    return hr;
  }
  return ended;
}

HRESULT Exchange55BackupProvider::WriteComponent(ScopedEdbList* databases, ScopedEdbList* logs,
                                                 bool* truncated) {
  const bool logsOnly = stream().LogsOnly();
  HRESULT hr = kSOk;
  uint32_t databaseCount = 0;
  if (!logsOnly) {
    uint32_t size = 0;
    if (!OnConversation(
            [&](void* context) {
              return client_.HrBackupGetDatabaseNamesW(context, databases->Receive(), &size);
            },
            &hr)) {
      return hr;
    }
    if (Failed(hr)) {
      LogMessage("HrBackupGetDatabaseNames failed %08x\n", hr);
      return hr;
    }
    databaseCount = MultiStringCount(databases->get());
  }

  hr = exchange55::WriteStreamHeaderAndName(stream(), stream().ComponentName(), databaseCount);
  if (Failed(hr)) return hr;
  if (!logsOnly) {
    hr = BackupFiles(databases->get());
    if (Failed(hr)) return hr;
  }

  uint32_t size = 0;
  if (!OnConversation(
          [&](void* context) {
            return client_.HrBackupGetBackupLogsW(context, logs->Receive(), &size);
          },
          &hr)) {
    return hr;
  }
  if (Failed(hr)) {
    LogMessage("HrBackupGetBackupLogs failed %08x\n", hr);
    return hr;
  }
  hr = exchange55::WriteLogHeader(stream(), MultiStringCount(logs->get()));
  if (Failed(hr)) return hr;
  hr = BackupFiles(logs->get());
  if (Failed(hr)) return hr;

  LogMessage("All logs and files backed up.\n");
  // Only a client that has read the whole stream and then closed has it: before that,
  // truncating would leave logs that no stored backup holds.
  hr = stream().AwaitCommit();
  if (Failed(hr)) return hr;
  if (!stream().KeepLogs()) {
    HRESULT truncation;
    if (!OnConversation([&](void* context) { return client_.HrBackupTruncateLogs(context); },
                        &truncation)) {
      return truncation;
    }
    if (Failed(truncation)) {
      LogMessage("HrBackupTruncateLogs failed %08x\n", truncation);
      return truncation;
    }
    *truncated = true;
  }
  return hr;
}

HRESULT Exchange55BackupProvider::BackupFiles(const char16_t* list) {
  if (list == nullptr) return kSOk;
  for (const char16_t* entry = list; *entry != 0; entry = NextMultiStringEntry(entry)) {
    HRESULT hr = BackupFile(entry);
    if (Failed(hr)) return hr;
  }
  return kSOk;
}

HRESULT Exchange55BackupProvider::BackupFile(const char16_t* entry) {
  const uint32_t chunkSize = stream().ChunkSize();
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunkSize]);
  if (!buffer) return kHrNotEnoughMemory;

  const uint16_t typeCode = static_cast<uint16_t>(entry[0]);
  const char16_t* name = entry + 1;
  LogMessage("Back up %ls.\n", name);

  uint64_t fileSize = 0;
  HRESULT hr;
  if (!OnConversation(
          [&](void* context) {
            return client_.HrBackupOpenFileW(context, name, chunkSize, &fileSize);
          },
          &hr)) {
    return hr;
  }
  if (Failed(hr)) {
    LogMessage("HrBackupOpenFile failed: %08x %ls.\n%s\n", hr, name, TextOrNull(ErrorText(hr)));
    return hr;
  }

  // The file is open in the conversation from here on: every path closes it, also when it
  // is empty, so that no open file outlives its element.
  hr = exchange55::WriteFileHeaderAndName(stream(), typeCode, name, fileSize);
  if (Succeeded(hr)) hr = CopyFile(name, fileSize, buffer.get());
  return CloseFile(name, hr);
}

HRESULT Exchange55BackupProvider::CopyFile(const char16_t* name, uint64_t fileSize,
                                           uint8_t* buffer) {
  const uint32_t chunkSize = stream().ChunkSize();
  uint64_t remaining = fileSize;
  while (remaining != 0) {
    const uint32_t wanted = remaining < chunkSize ? static_cast<uint32_t>(remaining) : chunkSize;
    uint32_t delivered = 0;
    HRESULT hr;
    if (!OnConversation(
            [&](void* context) {
              return client_.HrBackupRead(context, buffer, wanted, &delivered);
            },
            &hr)) {
      return hr;
    }
    if (Failed(hr)) {
      LogMessage("HrBackupRead failed: %08x %ls.\n%s\n", hr, name, TextOrNull(ErrorText(hr)));
      return hr;
    }
    if (delivered == 0) break;
    // More than asked would run past the size that the element's header announces.
    if (delivered > wanted) {
      LogMessage("HrBackupRead delivered %u bytes of %u asked: %ls.\n", delivered, wanted, name);
      return kHrReadFault;
    }
    remaining -= delivered;
    hr = stream().WriteExact(buffer, delivered);
    if (Failed(hr)) {
      LogMessage("Write failed: %ls.\n%s\n", name, TextOrNull(ErrorText(hr)));
      return hr;
    }
  }
  if (remaining != 0) {
    LogMessage("Read %I64d bytes not read from the file\n", static_cast<int64_t>(remaining));
    // The element would hold fewer bytes than its header announces, and no restore could
    // read past it: the backup must not report success.
    return kHrReadFault;
  }
  return kSOk;
}

HRESULT Exchange55BackupProvider::CloseFile(const char16_t* name, HRESULT result) {
  auto cleanup = Guard().Cleanup();
  if (!cleanup) return Failed(result) ? result : kConversationEnded;
  const HRESULT hr = client_.HrBackupClose(backupContext_);
  if (Failed(hr)) LogMessage("Close failed: %ls.\n%s\n", name, TextOrNull(ErrorText(hr)));
  return Failed(result) ? result : hr;
}

HRESULT Exchange55BackupProvider::End(bool /*success*/) {
  // The library ends a finished and an aborted conversation alike.
  return EndConversation();
}

HRESULT Exchange55BackupProvider::EndConversation() {
  (void)Guard().Ending();
  if (backupContext_ == nullptr) return kSOk;
  const HRESULT hr = client_.HrBackupEnd(backupContext_);
  backupContext_ = nullptr;
  return hr;
}

}  // namespace tarvex
