/*
 * Reads the Exchange 2000 layout from a byte source, one element per call. Fixed-size headers go
 * through ReadWholeHeader and are then compared with the expected signature; names and lists go
 * through ReadBoundedWideString, which gets its length from a header the caller has already read.
 * Nothing is kept between calls, so the source's position and the headers handed back in are all
 * that ties one call to the next.
 */
#include "format/exchange2000_reader.h"

#include "format/bounded_string.h"
#include "format/whole_header.h"
#include "platform/log.h"

namespace tarvex::exchange2000 {
namespace {

// A header whose signature alone is checked: each logs its own lines, `readFailed` (when
// there is one) with the read's result and `wrongSignature` with the signature found.
template <typename Header>
HRESULT ReadSignedHeader(ByteSource& source, uint32_t signature, const char* readFailed,
                         const char* wrongSignature, Header* header) {
  // A failed read returns before the signature is compared, so the signature line is logged only
  // for a header that was read whole.
  HRESULT hr = ReadWholeHeader(source, header);
  if (Failed(hr)) {
    if (readFailed != nullptr) LogMessage(readFailed, hr);
    return hr;
  }
  // The header stays filled on a mismatch, and the verifier quotes the signature found in its own
  // message.
  if (header->signature != signature) {
    LogMessage(wrongSignature, header->signature);
    return kEFail;
  }
  return kSOk;
}

}  // namespace

HRESULT ReadStreamHeader(ByteSource& source, StreamHeader* header) {
  HRESULT hr = ReadWholeHeader(source, header);
  if (Failed(hr)) {
    LogMessage("ReadStream bk hdr %08x\n", hr);
    return hr;
  }
  // Either field alone causes the refusal, so the line carries both.
  if (header->signature != kStreamSignature || header->layoutVersion != kLayoutVersion) {
    LogMessage("Backup hdr error %08x %08x\n", header->signature, header->layoutVersion);
    return kEFail;
  }
  // A count equal to kMaxDatabases passes, and so does 0. The result differs from the kEFail
  // above, which lets the verifier tell a refused count from a foreign header.
  if (header->databaseCount > kMaxDatabases) {
    LogMessage("Backup database count %u is more than %u\n", header->databaseCount, kMaxDatabases);
    return kHrInvalidData;
  }
  return kSOk;
}

HRESULT ReadServiceName(ByteSource& source, const StreamHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.serviceNameLength, kMaxNameUnits, "service name",
                               name);
}

HRESULT ReadInstanceName(ByteSource& source, const StreamHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.instanceNameLength, kMaxNameUnits, "instance name",
                               name);
}

HRESULT ReadDatabaseName(ByteSource& source, const DatabaseHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.nameLength, kMaxNameUnits, "database name", name);
}

HRESULT ReadFileList(ByteSource& source, const DatabaseHeader& header, WideBuffer* fileList) {
  return ReadBoundedWideString(source, header.fileListLength, kMaxListUnits, "file list", fileList);
}

HRESULT ReadLogList(ByteSource& source, const LogHeader& header, WideBuffer* logList) {
  return ReadBoundedWideString(source, header.logListLength, kMaxListUnits, "log list", logList);
}

HRESULT ReadDatabaseHeader(ByteSource& source, DatabaseHeader* header) {
  return ReadSignedHeader(source, kDatabaseSignature, "ReadStream db hdr failed %08x\n",
                          "bd sig error %08x\n", header);
}

HRESULT ReadFileHeader(ByteSource& source, FileHeader* header) {
  return ReadSignedHeader(source, kFileSignature, "ReadStream Element hdr failed %08x\n",
                          "Bad Element Header %08x\n", header);
}

HRESULT ReadLogHeader(ByteSource& source, LogHeader* header) {
  // A log header that can't be read is reported by the restore's own line.
  return ReadSignedHeader(source, kLogSignature, nullptr, "Log hdr sig error %08x\n", header);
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
