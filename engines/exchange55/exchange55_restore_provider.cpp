/*
 * Turns an Exchange 5.5 stream back into files on the server and registers them with the client
 * library. Restore reads the header and the component name, RestoreComponent opens the
 * conversation, asks for the locations and brings in first the database files and then the logs,
 * and Finish closes the conversation whatever the outcome. While the files are placed, the members
 * collect the restore map, the range of log numbers and the directory the logs came from. Register
 * passes these on, so it has to run after the last file.
 */
#include "engines/exchange55/exchange55_restore_provider.h"

#include <memory>
#include <new>

#include "engines/exchange55/locations.h"
#include "platform/log.h"
#include "streams/restore_output_stream.h"

namespace tarvex {
namespace {

using exchange55::FileHeader;
using exchange55::kInexactBit;
using exchange55::kLogDirectoryBit;
using exchange55::StoredNameParts;
using exchange55::StreamHeader;

// A file is read in the stream's chunks, each one piece of the layout.
static_assert(RestoreOutputStream::kChunkSize == exchange55::kPieceSize);

}  // namespace

// The error text callback captures this object, so the provider must stay at its address while the
// layout readers use it.
Exchange55RestoreProvider::Exchange55RestoreProvider(RestoreOutputStream& stream, Os& os)
    : RestoreProvider(stream),
      os_(os),
      client_(os),
      errorText_([this](HRESULT hr) { return ErrorText(hr); }) {}

Exchange55RestoreProvider::~Exchange55RestoreProvider() = default;

std::optional<std::string> Exchange55RestoreProvider::ErrorText(HRESULT hr) const {
  return client_.LibraryErrorText(hr, false);
}

HRESULT Exchange55RestoreProvider::Restore() {
  // Checked before anything is taken from the stream.
  if (!client_.IsLoaded()) return kHrDllNotFound;

  StreamHeader header;
  HRESULT hr = exchange55::ReadStreamHeader(stream(), errorText_, &header);
  if (Failed(hr)) return hr;

  WideBuffer componentName;
  // Stays null until a prepare has opened the conversation, which is how Finish knows whether
  // there is one to close.
  void* context = nullptr;
  hr = exchange55::ReadComponentName(stream(), header, &componentName);
  if (Succeeded(hr)) hr = RestoreComponent(header, componentName.get(), &context);
  // Runs after a failure too, because the conversation may already be open by then.
  hr = Finish(context, hr);
  FreeWideString(&componentName);
  return hr;
}

HRESULT Exchange55RestoreProvider::RestoreComponent(const StreamHeader& header,
                                                    const char16_t* componentName, void** context) {
  LogMessage("Now performing component specific restoration.\n");
  const char16_t* serverName = stream().ServerName();
  HRESULT hr = client_.HrRestorePrepareW(serverName, componentName, context);
  if (Failed(hr)) {
    LogMessage("Unable to connect to restore provider on server %ls.\n%s\n", serverName,
               TextOrNull(ErrorText(hr)));
    return hr;
  }
  // The locations must be there before the first file, since Destination looks up every path in
  // them.
  hr = client_.HrRestoreGetDatabaseLocationsW(*context, locations_.Receive(), &locationsSize_);
  if (Failed(hr)) {
    LogMessage("Unable to query database locations on %ls.\n%s\n", serverName,
               TextOrNull(ErrorText(hr)));
    return hr;
  }
  LogMessage("Restoring %ls database.\n", componentName);

  hr = RestoreFiles(header.fileCount);
  if (Failed(hr)) return hr;
  exchange55::LogHeader logHeader;
  // The log header stands behind the last database file, so it can be read only once all of those
  // are consumed.
  hr = exchange55::ReadLogHeader(stream(), errorText_, &logHeader);
  if (Failed(hr)) return hr;
  // The range starts inverted so that the first log sets both ends: logs 5, 6 and 7 give 5 and 7.
  // Setting it here, after the database files, makes only the files behind the log header count.
  lowLog_ = 0xFFFFFFFFu;
  highLog_ = 0;
  hr = RestoreFiles(logHeader.logCount);
  if (Failed(hr)) return hr;
  // A failure here returns before Register, so the files are not registered.
  hr = exchange55::CheckEndOfStream(stream());
  if (Failed(hr)) return hr;

  LogMessage("Databases successfully restored.\n");
  return Register(*context);
}

// Serves both database files and logs. It stops at the first failure, as the stream is then no
// longer at the start of an element; a count of 0 succeeds.
HRESULT Exchange55RestoreProvider::RestoreFiles(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const HRESULT hr = RestoreFile();
    if (Failed(hr)) {
      LogMessage("Unable to restore file.\n%s\n", TextOrNull(ErrorText(hr)));
      return hr;
    }
  }
  return kSOk;
}

HRESULT Exchange55RestoreProvider::RestoreFile() {
  FileHeader header;
  HRESULT hr = exchange55::ReadFileHeader(stream(), errorText_, &header);
  if (Failed(hr)) return hr;
  WideBuffer storedName;
  hr = exchange55::ReadFileName(stream(), header, &storedName);
  if (Succeeded(hr)) {
    // The strings built below can throw. Catching here keeps the exception from skipping the
    // release of the stored name.
    try {
      hr = RestoreNamedFile(header, storedName.get());
    } catch (const std::bad_alloc&) {
      hr = kEOutOfMemory;
    }
  }
  FreeWideString(&storedName);
  return hr;
}

// The name is checked and the destination settled before the file is created, so a refused name
// leaves nothing on disk.
HRESULT Exchange55RestoreProvider::RestoreNamedFile(const FileHeader& header,
                                                    std::u16string_view storedName) {
  const StoredNameParts parts = exchange55::SplitStoredName(storedName);
  HRESULT hr = NoteLogFile(parts, storedName);
  if (Failed(hr)) return hr;

  std::u16string destination;
  hr = Destination(header, parts, storedName, &destination);
  if (Failed(hr)) return hr;

  // Only files with this bit enter the map, which pairs the name in the stream with the path now
  // used.
  if ((header.typeCode & kInexactBit) != 0) {
    try {
      restoreMap_.push_back({std::u16string(storedName), destination});
    } catch (const std::bad_alloc&) {
      LogMessage("Error allocating memory for restore map.\n");
      return kEOutOfMemory;
    }
  }
  return WriteFile(header, destination);
}

// Widens the range of log numbers and remembers the directory of the first log. Files whose names
// are not log names pass through untouched.
HRESULT Exchange55RestoreProvider::NoteLogFile(const StoredNameParts& parts,
                                               std::u16string_view storedName) {
  if (!exchange55::IsLogFileName(parts)) return kSOk;
  const std::u16string name(storedName);
  // A part longer than a path part would be cut into another name (another log number,
  // another directory).
  if (Failed(exchange55::CheckPartLength(parts.fileName))) {
    LogMessage("File name too long in %ls.\n", name);
    return kHrFilenameExcedRange;
  }
  const uint32_t number = exchange55::ParseLogNumber(parts.fileName);
  if (number < lowLog_) lowLog_ = number;
  if (number > highLog_) highLog_ = number;
  // The first log decides and later ones leave it alone. The directory is copied because
  // RestoreFile frees the stored name after each file.
  if (!backupLogDirectory_) {
    if (Failed(exchange55::CheckPartLength(parts.directory))) {
      LogMessage("Directory name too long in %ls.\n", name);
      return kHrFilenameExcedRange;
    }
    backupLogDirectory_ = std::u16string(exchange55::BackupLogDirectoryOf(parts));
  }
  return kSOk;
}

// Tries an exact location for the type code first, then the log directory joined with the stored
// name, and otherwise refuses the file. The stored directory is never used for the destination.
HRESULT Exchange55RestoreProvider::Destination(
    const FileHeader& header, const StoredNameParts& parts, std::u16string_view storedName,
    std::u16string* destination) {
  // An exact place is taken whatever the stored name says. It is noted, so that no file
  // placed by its name lands on it later (two files of one code are the library's affair).
  if (const char16_t* path = exchange55::FindLocation(locations_.get(), header.typeCode)) {
    *destination = path;
    const HRESULT hr = destinations_.Add(*destination);
    // Only running out of memory counts here; an exact place that was already noted is accepted.
    return hr == kEOutOfMemory ? hr : kSOk;
  }
  // Tested before the inexact bit, so a code with both bits goes to the log directory.
  if ((header.typeCode & kLogDirectoryBit) != 0) {
    const char16_t* logDirectory =
        exchange55::FindLocation(locations_.get(), exchange55::kLogDirectoryCode);
    if (logDirectory == nullptr) {
      LogMessage("Could not find log directory.\n");
      return kHrFileNotFound;
    }
    // The name and extension come from the stream: they must stay one file inside the
    // log directory.
    if (Failed(exchange55::CheckPartLength(parts.fileName)) ||
        Failed(exchange55::CheckPartLength(parts.extension))) {
      LogMessage("File name too long in %ls.\n", std::u16string(storedName));
      return kHrFilenameExcedRange;
    }
    *destination = logDirectory;
    destination->push_back(u'\\');
    destination->append(parts.fileName);
    destination->append(parts.extension);
    // A name that lands where an earlier file went, in any case, would overwrite it.
    HRESULT hr = exchange55::CheckPlacedFileName(parts);
    if (Succeeded(hr)) hr = destinations_.Add(*destination);
    // The message is for a bad or repeated name; running out of memory returns without it.
    if (hr == kHrInvalidName) {
      LogMessage("Invalid log file name in %ls.\n", std::u16string(storedName));
    }
    return hr;
  }
  if ((header.typeCode & kInexactBit) != 0) {
    LogMessage("Don't support inexact match in datbase directory yet.\n");
    return kHrFileNotFound;
  }
  LogMessage("Could not find a location for %ls (type %04x).\n", std::u16string(storedName),
             header.typeCode);
  return kHrFileNotFound;
}

HRESULT Exchange55RestoreProvider::WriteFile(const FileHeader& header,
                                             const std::u16string& destination) {
  std::unique_ptr<File> file;
  // The share mode 0 asks for the file alone, so a database still held open by the Store gives the
  // sharing violation explained below. An existing file is emptied and replaced.
  const Win32Error error = os_.CreateFile(destination, win32::kGenericWrite, 0,
                                          win32::kCreateAlways, win32::kFileFlagSequentialScan,
                                          &file);
  if (error != win32::kSuccess || file == nullptr) {
    // No error but no file either is turned into a failure, so that it can't be returned as
    // success.
    const HRESULT hr = error != win32::kSuccess ? HResultFromWin32(error) : kEFail;
    if (hr == kHrSharingViolation) {
      LogMessage(
          "Unable to open %ls. Make sure the Store service has been stopped before restoring.\n",
          destination);
    } else {
      LogMessage("Unable to open file %ls for restore.\n%s\n", destination,
                 TextOrNull(ErrorText(hr)));
    }
    return hr;
  }

  const uint32_t chunkSize = stream().ChunkSize();
  // The allocation doesn't throw, so a shortage gets its own message and code here.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunkSize]);
  if (!buffer) {
    LogMessage("Unable to allocate buffer for file restore.\n");
    return kHrNotEnoughMemory;
  }

  // A size of 0 skips the loop and leaves an empty file. With chunks of 65536, a size of 131172
  // takes three rounds of 65536, 65536 and 100 bytes.
  uint64_t remaining = header.fileSize;
  while (remaining != 0) {
    const uint32_t wanted = remaining < chunkSize ? static_cast<uint32_t>(remaining) : chunkSize;
    HRESULT hr = exchange55::ReadFilePiece(stream(), buffer.get(), wanted, errorText_);
    if (Failed(hr)) return hr;
    uint32_t written = 0;
    const Win32Error writeError = file->Write(buffer.get(), wanted, &written);
    if (writeError != win32::kSuccess) {
      hr = HResultFromWin32(writeError);
      LogMessage("Unable to write to restored file.\n%s\n", TextOrNull(ErrorText(hr)));
      return hr;
    }
    // A write can report success and still take fewer bytes, which would leave a gap in the file.
    if (written < wanted) {
      LogMessage("Unable to write to restored file.\n");
      return kHrWriteFault;
    }
    remaining -= wanted;
  }
  return kSOk;
}

// The two paths stay null when the list has no entry for their code. They point into the list of
// locations, which Finish releases only after this call.
HRESULT Exchange55RestoreProvider::Register(void* context) {
  const char16_t* logPath = nullptr;
  const char16_t* checkpointPath = nullptr;
  exchange55::ForEachLocation(locations_.get(), [&](uint16_t code, const char16_t* path) {
    LogMessage("Dir %02x)%ls\n", code, path);
    if (code == exchange55::kLogDirectoryCode) logPath = path;
    if (code == exchange55::kCheckpointCode) checkpointPath = path;
  });

  // The entries only point at the strings in restoreMap_, which must not change until the
  // registration returns.
  std::vector<EdbRestoreMapEntry> map;
  try {
    map.reserve(restoreMap_.size());
    for (const RestoreMapEntry& entry : restoreMap_) {
      map.push_back({entry.storedName.c_str(), entry.restoredName.c_str()});
    }
  } catch (const std::bad_alloc&) {
    LogMessage("Error allocating memory for restore map.\n");
    return kEOutOfMemory;
  }

  // An empty map is passed as null with a count of 0. The log directory is null when no log was
  // seen, and the range then keeps its starting values.
  const HRESULT hr = client_.HrRestoreRegisterW(
      context, checkpointPath, logPath, map.empty() ? nullptr : map.data(),
      static_cast<int32_t>(map.size()),
      backupLogDirectory_ ? backupLogDirectory_->c_str() : nullptr, lowLog_, highLog_);
  if (Failed(hr)) LogMessage("HrRestoreRegister failed %08x\n", hr);
  return hr;
}

// Tells the library the outcome, then ends the conversation. Without a context there is nothing to
// close and the result passes through.
HRESULT Exchange55RestoreProvider::Finish(void* context, HRESULT result) {
  if (context == nullptr) return result;
  // The registration has copied what it keeps of the list.
  locations_.Reset();
  (void)client_.HrRestoreRegisterComplete(context, result);
  // The earlier failure is what the caller gets, so the result of this end is dropped.
  if (Failed(result)) {
    (void)client_.HrRestoreEnd(context);
    LogMessage("Unable to perform restore.\n%s\n", TextOrNull(ErrorText(result)));
    return result;
  }
  // After a good restore, a failing end becomes the result.
  const HRESULT hr = client_.HrRestoreEnd(context);
  if (Failed(hr)) LogMessage("Unable to complete restore.\n%s\n", TextOrNull(ErrorText(hr)));
  return hr;
}

}  // namespace tarvex
