/*
 * Reads one stream element per call and returns an HRESULT for it. The three header readers share
 * a template that reads the header whole and then compares its signature, while the name readers
 * take their length from a header read before them. No state is kept here between calls, so the
 * caller's order alone decides what the next bytes are taken for.
 */
#include "format/exchange55_reader.h"

#include "format/bounded_string.h"
#include "format/whole_header.h"
#include "platform/log.h"

namespace tarvex::exchange55 {
namespace {

// The line shows "(null)" where there is no text, as a null string prints.
void LogWithErrorText(const char* format, const ErrorTextFunction& errorText, HRESULT hr) {
  std::optional<std::string> text;
  // Calling an empty std::function throws, so it is tested first; without one, text stays unset.
  if (errorText) text = errorText(hr);
  LogMessage(format, TextOrNull(text));
}

// The three headers differ only in size and signature.
template <typename Header>
HRESULT ReadHeader(ByteSource& source, const ErrorTextFunction& errorText, uint32_t signature,
                   Header* header) {
  HRESULT hr = ReadWholeHeader(source, header);
  if (Failed(hr)) {
    LogWithErrorText("Unable to read log headers from backup file.\n%s\n", errorText, hr);
    return hr;
  }
  // Compared only after a whole read, so a header that could not be read keeps the read's own
  // result.
  if (header->signature != signature) {
    LogMessage("Log signature does not match, backup is probably corrupt\n");
    return kHrFileCorrupt;
  }
  return kSOk;
}

}  // namespace

HRESULT ReadStreamHeader(ByteSource& source, const ErrorTextFunction& errorText,
                         StreamHeader* header) {
  return ReadHeader(source, errorText, kStreamSignature, header);
}

HRESULT ReadFileHeader(ByteSource& source, const ErrorTextFunction& errorText, FileHeader* header) {
  return ReadHeader(source, errorText, kFileSignature, header);
}

HRESULT ReadLogHeader(ByteSource& source, const ErrorTextFunction& errorText, LogHeader* header) {
  return ReadHeader(source, errorText, kLogSignature, header);
}

HRESULT ReadComponentName(ByteSource& source, const StreamHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.nameLength, kMaxNameUnits, "component name", name);
}

HRESULT ReadFileName(ByteSource& source, const FileHeader& header, WideBuffer* name) {
  return ReadBoundedWideString(source, header.nameLength, kMaxNameUnits, "file name", name);
}

HRESULT ReadFilePiece(ByteSource& source, void* buffer, uint32_t count,
                      const ErrorTextFunction& errorText) {
  uint32_t read = 0;
  HRESULT hr = source.Read(buffer, count, &read);
  if (Failed(hr)) {
    LogWithErrorText("Unable to read from restore file.\n%s\n", errorText, hr);
    return hr;
  }
  // Read can succeed with fewer bytes than asked for, so its result alone does not prove the
  // buffer full: 100 bytes of a wanted 300 log "100/300" and fail.
  if (read != count) {
    LogMessage("Unable to read from restore file. %d/%d \n", static_cast<int32_t>(read),
               static_cast<int32_t>(count));
    return kHrReadFault;
  }
  return kSOk;
}

}  // namespace tarvex::exchange55
