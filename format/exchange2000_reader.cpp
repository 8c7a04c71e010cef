#include "format/exchange2000_reader.h"

#include "format/bounded_string.h"
#include "platform/log.h"

namespace tarvex::exchange2000 {

HRESULT ReadStreamHeader(ByteSource& source, StreamHeader* header) {
  *header = {};
  uint8_t bytes[StreamHeader::kSize];
  HRESULT hr = source.ReadExact(bytes, sizeof bytes);
  if (Failed(hr)) {
    LogMessage("ReadStream bk hdr %08x\n", hr);
    return hr;
  }
  Decode(bytes, header);
  if (header->signature != kStreamSignature || header->layoutVersion != kLayoutVersion) {
    LogMessage("Backup hdr error %08x %08x\n", header->signature, header->layoutVersion);
    return kEFail;
  }
  if (header->databaseCount > kMaxDatabases) {
    LogMessage("Backup database count %u is more than %u\n", header->databaseCount,
               kMaxDatabases);
    return kHrInvalidData;
  }
  return kSOk;
}

HRESULT ReadServiceName(ByteSource& source, const StreamHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.serviceNameLength, kMaxNameUnits,
                               "service name", name);
}

HRESULT ReadInstanceName(ByteSource& source, const StreamHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.instanceNameLength, kMaxNameUnits,
                               "instance name", name);
}

HRESULT ReadDatabaseName(ByteSource& source, const DatabaseHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.nameLength, kMaxNameUnits, "database name",
                               name);
}

HRESULT ReadFileList(ByteSource& source, const DatabaseHeader& header, WideBuffer* fileList) {
  return ReadBoundedWideString(source, header.fileListLength, kMaxListUnits, "file list",
                               fileList);
}

HRESULT ReadLogList(ByteSource& source, const LogHeader& header, WideBuffer* logList) {
  return ReadBoundedWideString(source, header.logListLength, kMaxListUnits, "log list",
                               logList);
}

HRESULT ReadDatabaseHeader(ByteSource& source, DatabaseHeader* header) {
  *header = {};
  uint8_t bytes[DatabaseHeader::kSize];
  HRESULT hr = source.ReadExact(bytes, sizeof bytes);
  if (Failed(hr)) {
    LogMessage("ReadStream db hdr failed %08x\n", hr);
    return hr;
  }
  Decode(bytes, header);
  if (header->signature != kDatabaseSignature) {
    LogMessage("bd sig error %08x\n", header->signature);
    return kEFail;
  }
  return kSOk;
}

HRESULT ReadFileHeader(ByteSource& source, FileHeader* header) {
  *header = {};
  uint8_t bytes[FileHeader::kSize];
  HRESULT hr = source.ReadExact(bytes, sizeof bytes);
  if (Failed(hr)) {
    LogMessage("ReadStream Element hdr failed %08x\n", hr);
    return hr;
  }
  Decode(bytes, header);
  if (header->signature != kFileSignature) {
    LogMessage("Bad Element Header %08x\n", header->signature);
    return kEFail;
  }
  return kSOk;
}

HRESULT ReadLogHeader(ByteSource& source, LogHeader* header) {
  *header = {};
  uint8_t bytes[LogHeader::kSize];
  HRESULT hr = source.ReadExact(bytes, sizeof bytes);
  if (Failed(hr)) return hr;  // the restore's own line reports it
  Decode(bytes, header);
  if (header->signature != kLogSignature) {
    LogMessage("Log hdr sig error %08x\n", header->signature);
    return kEFail;
  }
  return kSOk;
}

HRESULT ReadFilePiece(ByteSource& source, void* buffer, uint32_t count) {
  HRESULT hr = source.ReadExact(buffer, count);
  if (Failed(hr)) {
    LogMessage("ReadStream data failed %08x\n", hr);
    return hr;
  }
  return kSOk;
}

}  // namespace tarvex::exchange2000
