/*
 * Rebuilds a storage group by reading the stream once, front to back, while taking the client
 * library through open, add database, file writes, environment, save, complete and close.
 * RestoreStorageGroup does the clean-up and RestoreSteps the work, so a step can return at its
 * first failure. The reads must keep the stream's order: names, database records, database files,
 * log list, log files; a read out of turn would take one element's bytes for another's. The open
 * restore is shared through context_, and one piece buffer serves all the files.
 */
#include "engines/exchange2000/exchange2000_restore_provider.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engines/exchange2000/restore_targets.h"
#include "format/exchange2000_reader.h"
#include "format/log_file_name.h"
#include "format/multi_string.h"
#include "platform/log.h"
#include "platform/vendor_lists.h"
#include "streams/restore_output_stream.h"

namespace tarvex {
namespace {

constexpr uint32_t kSections = 1;
constexpr uint32_t kCompleteFlags = 0x10000;

}  // namespace

// Kept apart from the provider so that RestoreStorageGroup can release its parts before the close,
// whichever step ended the work.
struct Exchange2000RestoreProvider::RestoreState {
  explicit RestoreState(const EseBackupClient& client)
      : environment(EseRestoreEnvironmentTraits{&client}) {}
  WideBuffer serviceName;
  WideBuffer instanceName;
  std::vector<DatabaseEntry> databases;
  // The traits hold a pointer to the provider's client, so the client must outlive this state.
  ScopedEseRestoreEnvironment environment;
  WideBuffer logList;
};

Exchange2000RestoreProvider::Exchange2000RestoreProvider(RestoreOutputStream& stream, Os& os)
    : RestoreProvider(stream), os_(os), client_(os) {}

Exchange2000RestoreProvider::~Exchange2000RestoreProvider() {
  // Restore closes what it opened; this only guards against a restore that never finished.
  if (context_ != nullptr) (void)client_.HrESERestoreClose(context_, 1);
}

HRESULT Exchange2000RestoreProvider::Restore() {
  // Without the library nothing is read from the stream, and this code goes back without the log
  // line below.
  if (!client_.IsLoaded()) return kHrDllNotFound;
  HRESULT hr = RestoreStorageGroup();
  if (Failed(hr)) LogMessage("RestoreDatabase failed %08x\n", hr);
  return hr;
}

HRESULT Exchange2000RestoreProvider::RestoreStorageGroup() {
  RestoreState state(client_);
  HRESULT hr = RestoreSteps(state);

  // Released by hand here because the state's own destructor would run only after the close
  // further down.
  state.environment.Reset();
  // The destination lists stay the library's: closing the restore releases them.
  state.databases.clear();
  state.logList.reset();
  // Null when the open handed out no context; there is then nothing to close.
  if (context_ != nullptr) {
    // 1 abandons the restore after a failure, 0 closes a finished one.
    HRESULT closed = client_.HrESERestoreClose(context_, Failed(hr) ? 1 : 0);
    context_ = nullptr;
    // The first failure keeps its code. After good steps the close decides, so a close that fails
    // makes the whole restore fail.
    if (Succeeded(hr)) hr = closed;
  }
  return hr;
}

// Runs the steps in the order the stream and the library need, and leaves all releasing to its
// caller.
HRESULT Exchange2000RestoreProvider::RestoreSteps(RestoreState& state) {
  RestoreOutputStream& source = stream();
  exchange2000::StreamHeader header;
  HRESULT hr = exchange2000::ReadStreamHeader(source, &header);
  if (Failed(hr)) return hr;
  hr = exchange2000::ReadServiceName(source, header, &state.serviceName);
  if (Failed(hr)) return hr;
  hr = exchange2000::ReadInstanceName(source, header, &state.instanceName);
  if (Failed(hr)) return hr;
  LogMessage("Restoring '%ls' '%ls'\n", state.serviceName.get(), state.instanceName.get());

  void* context = nullptr;
  hr = client_.HrESERestoreOpen(source.ServerName(), state.serviceName.get(),
                                state.instanceName.get(), nullptr, &context);
  // A context handed out even with a failure is closed by the clean-up.
  context_ = context;
  if (Failed(hr)) {
    LogMessage("HrESERestoreOpen failed %08x\n", hr);
    return hr;
  }

  // The records of all databases stand before the first file body, so a damaged record ends the
  // restore before any database is added.
  hr = ReadDatabaseRecords(state, header.databaseCount);
  if (Failed(hr)) return hr;

  // Allocated once for database and log files alike; nothrow turns a shortage into a result code,
  // so the caller's clean-up still runs.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[exchange2000::kPieceSize]);
  if (!data) return kEOutOfMemory;
  for (DatabaseEntry& database : state.databases) {
    hr = RestoreDatabase(database, data.get());
    if (Failed(hr)) return hr;
  }

  // The log directory is the library's answer, not the stream's, so it must be had before a log
  // name can become a target.
  hr = client_.HrESERestoreGetEnvironment(context_, state.environment.Receive());
  if (Failed(hr)) {
    LogMessage("HrESERestoreGetEnvironment failed %08x\n", hr);
    return hr;
  }
  // A success without a log path is refused here, because RestoreLogs and the completing call use
  // logPath without testing it again.
  if (!state.environment.valid() || state.environment.get()->logPath == nullptr) {
    LogMessage("HrESERestoreGetEnvironment gave no log path\n");
    return kHrInvalidData;
  }
  hr = client_.HrESERestoreSaveEnvironment(context_);
  if (Failed(hr)) {
    LogMessage("HrESERestoreSaveEnvironment failed %08x\n", hr);
    return hr;
  }

  hr = RestoreLogs(state, data.get());
  if (Failed(hr)) return hr;
  // Bytes after the last log file mean a stored size is not the one the backup wrote (a
  // shrunk one leaves its file short): such a restore must never complete.
  hr = exchange2000::CheckEndOfStream(source);
  if (Failed(hr)) return hr;

  // Saved a second time, now that the logs are written and the stream has ended where it should.
  hr = client_.HrESERestoreSaveEnvironment(context_);
  if (Failed(hr)) {
    LogMessage("HrESERestoreSaveEnvironment failed %08x\n", hr);
    return hr;
  }
  const char16_t* logPath = state.environment.get()->logPath;
  // The one path serves as restore log path and as checkpoint path.
  hr = client_.HrESERestoreComplete(context_, logPath, logPath, state.serviceName.get(),
                                    kCompleteFlags);
  if (Failed(hr)) LogMessage("HrESERestoreComplete %08x\n", hr);
  return hr;
}

// The count comes from the stream, so the list it asks for may not fit into memory; that becomes a
// result code. A count of 0 reads nothing.
HRESULT Exchange2000RestoreProvider::ReadDatabaseRecords(RestoreState& state, uint32_t count) {
  try {
    state.databases.resize(count);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  RestoreOutputStream& source = stream();
  for (DatabaseEntry& database : state.databases) {
    // The header goes first because the reads of the name and the file list are given it.
    HRESULT hr = exchange2000::ReadDatabaseHeader(source, &database.header);
    if (Failed(hr)) return hr;
    hr = exchange2000::ReadDatabaseName(source, database.header, &database.name);
    if (Failed(hr)) return hr;
    hr = exchange2000::ReadFileList(source, database.header, &database.sourceFiles);
    if (Failed(hr)) return hr;
  }
  return kSOk;
}

HRESULT Exchange2000RestoreProvider::RestoreDatabase(DatabaseEntry& database, uint8_t* data) {
  EseGuid guid;
  std::copy(database.header.guid.begin(), database.header.guid.end(), guid.bytes);
  HRESULT hr = client_.HrESERestoreAddDatabase(context_, database.name.get(), guid,
                                               database.sourceFiles.get(), &database.destinations);
  if (Failed(hr)) {
    LogMessage("HrESERestoreAddDatabase failed %08x\n", hr);
    return hr;
  }
  // File elements pair with destinations by position: a list of another length would put
  // them into the wrong files.
  const uint32_t sources = MultiStringCount(database.sourceFiles.get());
  const uint32_t destinations = MultiStringCount(database.destinations);
  if (sources != destinations) {
    LogMessage("Database %ls: %u destinations for %u files\n", database.name.get(), destinations,
               sources);
    return kHrInvalidData;
  }
  // The count is tested before the first character, so a list counted as empty is not read
  // through.
  for (const char16_t* path = database.destinations; destinations != 0 && *path != u'\0';
       path = NextMultiStringEntry(path)) {
    LogMessage("restoring file %ls\n", path);
    hr = RestoreFile(path, data);
    if (Failed(hr)) return hr;
  }
  return kSOk;
}

// Checks the whole list in one pass and writes in a second, so a bad last name leaves no earlier
// log behind.
HRESULT Exchange2000RestoreProvider::RestoreLogs(RestoreState& state, uint8_t* data) {
  RestoreOutputStream& source = stream();
  exchange2000::LogHeader header;
  HRESULT hr = exchange2000::ReadLogHeader(source, &header);
  if (Failed(hr)) return hr;
  hr = exchange2000::ReadLogList(source, header, &state.logList);
  if (Failed(hr)) return hr;

  // The names come from the stream: each must stay a file of its own in the log directory,
  // apart from the other logs and from the database files restored already (the log
  // directory may be theirs), and all are checked before the first log file is written.
  const char16_t* logPath = state.environment.get()->logPath;
  const char16_t* logs = state.logList.get();
  // Holds bare file names: C:\a\E1.log and D:\b\E1.log clash here, since both would land in the
  // one log directory.
  FileNameSet placed;
  // Holds full paths, of the restored database files first and then of each log's place.
  FileNameSet written;
  try {
    for (const DatabaseEntry& database : state.databases) {
      for (const char16_t* path = database.destinations; path != nullptr && *path != u'\0';
           path = NextMultiStringEntry(path)) {
        // Only a memory shortage matters here: these files are already written, and the set is
        // filled to compare the logs with them.
        if (written.Add(path) == kEOutOfMemory) return kEOutOfMemory;
      }
    }
    for (const char16_t* path = logs; *path != u'\0'; path = NextMultiStringEntry(path)) {
      hr = IsAcceptableLogFileName(path) ? placed.Add(LogFileOwnName(path)) : kHrInvalidName;
      if (Succeeded(hr)) {
        // The tail brings its own backslash. With log path D:\Exchsrvr\SG1, C:\logs\PRIV1.EDB
        // becomes D:\Exchsrvr\SG1\PRIV1.EDB, which is refused if a database file was restored
        // there.
        hr = written.Add(std::u16string(logPath) + exchange2000::LogFileTail(path));
      }
      if (hr == kHrInvalidName) LogMessage("Log file name refused: %ls\n", path);
      if (Failed(hr)) return hr;
    }
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  // The targets are built on the drive's share, so a drive letter is needed, but only if there is
  // a log to place.
  if (*logs != u'\0' && !exchange2000::HasDriveLetter(logPath)) {
    LogMessage("Restore log path %ls has no drive letter\n", logPath);
    return kHrInvalidData;
  }

  std::u16string target;
  // The log bodies follow in the order of the list, so this walk also keeps the stream in step.
  for (const char16_t* path = logs; *path != u'\0'; path = NextMultiStringEntry(path)) {
    LogMessage("Restoring log file %ls\n", path);
    // On server EXCH1, log path E:\Restored\SG1 and a name ending in \E0000001.log give
    // \\EXCH1\E$\Restored\SG1\E0000001.log.
    hr = exchange2000::FormatLogTarget(source.ServerName(), logPath, path, &target);
    if (hr == kHrFilenameExcedRange) {
      LogMessage("Target %ls is longer than %u units\n", target,
                 static_cast<uint32_t>(exchange2000::kPathBufferUnits - 1));
    }
    if (Failed(hr)) return hr;
    hr = RestoreFile(target.c_str(), data);
    if (Failed(hr)) return hr;
  }
  return kSOk;
}

HRESULT Exchange2000RestoreProvider::RestoreFile(const char16_t* path, uint8_t* data) {
  RestoreOutputStream& source = stream();
  exchange2000::FileHeader header;
  HRESULT hr = exchange2000::ReadFileHeader(source, &header);
  if (Failed(hr)) return hr;

  void* file = nullptr;
  hr = client_.HrESERestoreOpenFile(context_, path, kSections, &file);
  // Tested before the general failure check, as this answer hands the writing to the program. No
  // library file is used or closed on this branch.
  if (hr == kCallerWritesFile) {
    std::u16string name;
    // A drive path is the server's own: D:\Exchsrvr\SG1\priv1.edb on EXCH1 becomes
    // \\EXCH1\D$\Exchsrvr\SG1\priv1.edb. Log targets arrive as share paths already and are taken
    // unchanged.
    if (exchange2000::HasDriveLetter(path)) {
      hr = exchange2000::FormatAdministrativeSharePath(source.ServerName(), path, &name);
      if (hr == kHrFilenameExcedRange) {
        LogMessage("Target %ls is longer than %u units\n", name,
                   static_cast<uint32_t>(exchange2000::kPathBufferUnits - 1));
      }
      if (Failed(hr)) return hr;
    } else {
      try {
        name.assign(path);
      } catch (const std::bad_alloc&) {
        return kEOutOfMemory;
      }
    }
    std::unique_ptr<File> created;
    const Win32Error error = os_.CreateFile(name, win32::kGenericRead | win32::kGenericWrite, 0,
                                            win32::kCreateAlways, win32::kFileAttributeNormal,
                                            &created);
    // A success that brings no file object is reported as an invalid handle, since the object is
    // used right below.
    if (error != win32::kSuccess || created == nullptr) {
      hr = HResultFromWin32(error != win32::kSuccess ? error : win32::kInvalidHandle);
      LogMessage("CreateFile %ls failed %08x\n", name, hr);
      return hr;
    }
    return WriteToFile(*created, header.fileSize, data);
  }
  if (Failed(hr)) {
    LogMessage("HrESERestoreOpenFile failed %08x\n", hr);
    return hr;
  }
  // The library's file is closed whether or not the write succeeded, and the write's result is the
  // one returned.
  hr = WriteThroughLibrary(file, header.fileSize, data);
  (void)client_.HrESERestoreCloseFile(context_, file);
  return hr;
}

HRESULT Exchange2000RestoreProvider::WriteThroughLibrary(void* file, uint64_t size, uint8_t* data) {
  // A size of 0 skips the loop, leaving an opened but empty file. A size of 16385 goes out as
  // 16384 bytes and then 1.
  for (uint64_t remaining = size; remaining != 0;) {
    const uint32_t piece = exchange2000::NextPieceSize(remaining);
    HRESULT hr = exchange2000::ReadFilePiece(stream(), data, piece);
    if (Failed(hr)) return hr;
    hr = client_.HrESERestoreWriteFile(context_, file, data, piece);
    if (Failed(hr)) {
      LogMessage("HrESERestoreWriteFile failed %08x\n", hr);
      return hr;
    }
    remaining -= piece;
  }
  return kSOk;
}

HRESULT Exchange2000RestoreProvider::WriteToFile(File& file, uint64_t size, uint8_t* data) {
  for (uint64_t remaining = size; remaining != 0;) {
    const uint32_t piece = exchange2000::NextPieceSize(remaining);
    HRESULT hr = exchange2000::ReadFilePiece(stream(), data, piece);
    if (Failed(hr)) return hr;
    uint32_t written = 0;
    const Win32Error error = file.Write(data, piece, &written);
    // A short write without an error code also fails the restore, as kEFail; going on would leave
    // a gap in the file.
    if (error != win32::kSuccess || written != piece) {
      hr = error != win32::kSuccess ? HResultFromWin32(error) : kEFail;
      LogMessage("WriteFile failed %08x\n", hr);
      return hr;
    }
    remaining -= piece;
  }
  return kSOk;
}

}  // namespace tarvex
