/*
 * Writes the Exchange 2000 layout to a sink, one element per call. Each function that takes text
 * counts its units first, checks the counts, fills in a header with them and then writes the
 * header followed by the text. The order of the calls is left to the caller, and nothing is
 * remembered between them. A write that fails part way through leaves what was already written in
 * the sink.
 */
#include "format/exchange2000_writer.h"

#include <algorithm>
#include <memory>
#include <new>

#include "format/bounded_string.h"
#include "format/multi_string.h"
#include "format/whole_header.h"
#include "platform/log.h"

namespace tarvex::exchange2000 {
namespace {

// Stands in for a null string or list: an empty string, or a multi-string of none.
constexpr char16_t kEmpty[2] = {u'\0', u'\0'};

// The result is either the caller's own pointer or the static constant, so nobody has to release
// it, and the counting below needs no test for null.
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : kEmpty; }

}  // namespace

HRESULT WriteStreamHeaderAndNames(ByteSink& sink, const char16_t* serviceName,
                                  const char16_t* instanceName, uint32_t databaseCount) {
  serviceName = OrEmpty(serviceName);
  instanceName = OrEmpty(instanceName);
  // The count includes the closing NUL, so "abc" gives 4 and a null or empty name gives 1.
  const uint64_t serviceUnits = StringUnits(serviceName);
  const uint64_t instanceUnits = StringUnits(instanceName);
  // The counts are compared as 64-bit values; the casts to 32 bits further down lose nothing
  // because they come after these checks.
  HRESULT hr = CheckWritableLength(serviceUnits, kMaxNameUnits, "service name");
  if (Failed(hr)) return hr;
  hr = CheckWritableLength(instanceUnits, kMaxNameUnits, "instance name");
  if (Failed(hr)) return hr;
  if (databaseCount > kMaxDatabases) {
    LogMessage("Cannot back up database count %u, more than %u\n", databaseCount, kMaxDatabases);
    return kHrInvalidData;
  }

  StreamHeader header;
  header.signature = kStreamSignature;
  header.layoutVersion = kLayoutVersion;
  header.serviceNameLength = static_cast<uint32_t>(serviceUnits);
  header.instanceNameLength = static_cast<uint32_t>(instanceUnits);
  header.databaseCount = databaseCount;
  hr = WriteWholeHeader(sink, header);
  if (Failed(hr)) return hr;
  hr = WriteWideUnits(sink, serviceName, serviceUnits);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, instanceName, instanceUnits);
}

HRESULT WriteDatabaseRecord(ByteSink& sink, std::span<const uint8_t, 16> guid, const char16_t* name,
                            const char16_t* fileList) {
  name = OrEmpty(name);
  fileList = OrEmpty(fileList);
  const uint64_t nameUnits = StringUnits(name) + 1;  // and the empty string's NUL
  const uint64_t listUnits = MultiStringUnits(fileList);
  HRESULT hr = CheckWritableLength(nameUnits, kMaxNameUnits, "database name");
  if (Failed(hr)) return hr;
  hr = CheckWritableLength(listUnits, kMaxListUnits, "file list");
  if (Failed(hr)) return hr;

  // The library's name has one NUL; the stored one has two, written in one piece.
  const auto units = static_cast<size_t>(nameUnits);  // within the limit checked above
  // The caller's string is only sure to have one NUL, so writing nameUnits units straight from it
  // would read past its end. For "DB" units is 4: two units are copied and the NULs go to indexes
  // 2 and 3. An empty name has 2 units, so units - 2 is 0 and doesn't wrap.
  std::unique_ptr<char16_t[]> storedName(new (std::nothrow) char16_t[units]);
  // This still comes before the first write, so running out of memory leaves no half record in the
  // sink.
  if (!storedName) return kEOutOfMemory;
  std::copy(name, name + units - 2, storedName.get());
  storedName[units - 2] = u'\0';
  storedName[units - 1] = u'\0';

  DatabaseHeader header;
  header.signature = kDatabaseSignature;
  std::copy(guid.begin(), guid.end(), header.guid.begin());
  header.nameLength = static_cast<uint32_t>(nameUnits);
  header.fileListLength = static_cast<uint32_t>(listUnits);
  hr = WriteWholeHeader(sink, header);
  if (Failed(hr)) return hr;
  hr = WriteWideUnits(sink, storedName.get(), nameUnits);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, fileList, listUnits);
}

// The size is stored as given and is not compared with the bytes that follow.
HRESULT WriteFileHeader(ByteSink& sink, uint64_t fileSize) {
  FileHeader header;
  header.signature = kFileSignature;
  header.reserved = 0;
  header.fileSize = fileSize;
  return WriteWholeHeader(sink, header);
}

HRESULT WriteLogHeaderAndList(ByteSink& sink, const char16_t* logList) {
  logList = OrEmpty(logList);
  const uint64_t listUnits = MultiStringUnits(logList);
  HRESULT hr = CheckWritableLength(listUnits, kMaxListUnits, "log list");
  if (Failed(hr)) return hr;

  LogHeader header;
  header.signature = kLogSignature;
  header.logListLength = static_cast<uint32_t>(listUnits);
  hr = WriteWholeHeader(sink, header);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, logList, listUnits);
}

}  // namespace tarvex::exchange2000
