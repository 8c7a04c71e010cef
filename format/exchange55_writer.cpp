/*
 * Builds each header from the caller's values and writes it to the sink, followed by the name
 * where the element has one. The stream and file writers share one template that measures the
 * name, so the stored length and the units written come from the same count.
 */
#include "format/exchange55_writer.h"

#include "format/bounded_string.h"
#include "format/multi_string.h"
#include "format/whole_header.h"

namespace tarvex::exchange55 {
namespace {

constexpr char16_t kEmpty[1] = {u'\0'};

const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : kEmpty; }

// The header, then the name with its NUL, which the header's length counts.
template <typename Header>
HRESULT WriteHeaderAndName(ByteSink& sink, Header header, const char16_t* name, const char* what) {
  name = OrEmpty(name);
  const uint64_t nameUnits = StringUnits(name);
  // Must come before the first write: once the header is out, a refused name would leave half an
  // element in the sink.
  HRESULT hr = CheckWritableLength(nameUnits, kMaxNameUnits, what);
  if (Failed(hr)) return hr;
  // Sets the template's own copy of the header. The name "abc" gives 4, its NUL included.
  header.nameLength = static_cast<uint32_t>(nameUnits);
  hr = WriteWholeHeader(sink, header);
  if (Failed(hr)) return hr;
  return WriteWideUnits(sink, name, nameUnits);
}

}  // namespace

HRESULT WriteStreamHeaderAndName(ByteSink& sink, const char16_t* componentName,
                                 uint32_t fileCount) {
  StreamHeader header;
  header.signature = kStreamSignature;
  header.layoutVersion = kLayoutVersion;
  header.fileCount = fileCount;
  return WriteHeaderAndName(sink, header, componentName, "component name");
}

HRESULT WriteFileHeaderAndName(ByteSink& sink, uint16_t typeCode, const char16_t* name,
                               uint64_t fileSize) {
  FileHeader header;
  header.signature = kFileSignature;
  header.fileSize = fileSize;
  header.typeCode = typeCode;
  return WriteHeaderAndName(sink, header, name, "file name");
}

// This header is followed by no name, so it skips the shared template.
HRESULT WriteLogHeader(ByteSink& sink, uint32_t logCount) {
  LogHeader header;
  header.signature = kLogSignature;
  header.logCount = logCount;
  return WriteWholeHeader(sink, header);
}

}  // namespace tarvex::exchange55
