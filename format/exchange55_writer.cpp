#include "format/exchange55_writer.h"

#include "format/bounded_string.h"
#include "format/multi_string.h"

namespace tarvex::exchange55 {
namespace {

constexpr char16_t kEmpty[1] = {u'\0'};

const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : kEmpty; }

}  // namespace

HRESULT WriteStreamHeaderAndName(ByteSink& sink, const char16_t* componentName,
                                 uint32_t fileCount) {
  componentName = OrEmpty(componentName);
  const uint64_t nameUnits = StringUnits(componentName);
  HRESULT hr = CheckWritableLength(nameUnits, kMaxNameUnits, "component name");
  if (Failed(hr)) return hr;

  StreamHeader header;
  header.signature = kStreamSignature;
  header.layoutVersion = kLayoutVersion;
  header.fileCount = fileCount;
  header.nameLength = static_cast<uint32_t>(nameUnits);
  uint8_t bytes[StreamHeader::kSize];
  Encode(header, bytes);
  hr = sink.WriteExact(bytes, sizeof bytes);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, componentName, nameUnits);
}

HRESULT WriteFileHeaderAndName(ByteSink& sink, uint16_t typeCode, const char16_t* name,
                               uint64_t fileSize) {
  name = OrEmpty(name);
  const uint64_t nameUnits = StringUnits(name);
  HRESULT hr = CheckWritableLength(nameUnits, kMaxNameUnits, "file name");
  if (Failed(hr)) return hr;

  FileHeader header;
  header.signature = kFileSignature;
  header.fileSize = fileSize;
  header.typeCode = typeCode;
  header.nameLength = static_cast<uint32_t>(nameUnits);
  uint8_t bytes[FileHeader::kSize];
  Encode(header, bytes);
  hr = sink.WriteExact(bytes, sizeof bytes);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, name, nameUnits);
}

HRESULT WriteLogHeader(ByteSink& sink, uint32_t logCount) {
  LogHeader header;
  header.signature = kLogSignature;
  header.logCount = logCount;
  uint8_t bytes[LogHeader::kSize];
  Encode(header, bytes);
  return sink.WriteExact(bytes, sizeof bytes);
}

}  // namespace tarvex::exchange55
