// The Exchange 5.5 restore's reads, in the restore's order, over any bytes, with what the
// restore makes of each stored name: its parts, whether it is a log, its log number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engines/exchange55/stored_name.h"
#include "format/exchange55_reader.h"
#include "format/memory_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace tarvex::exchange55 {
namespace {

std::optional<std::string> NoText(HRESULT) { return std::nullopt; }

// What RestoreFile makes of a stored name before it writes anything.
void TakeApart(std::u16string_view name) {
  const StoredNameParts parts = SplitStoredName(name);
  // The four parts are the name, cut in order, nothing dropped or added.
  TARVEX_FUZZ_CHECK(parts.drive.size() + parts.directory.size() + parts.fileName.size() +
                        parts.extension.size() ==
                    name.size());
  std::u16string joined(parts.drive);
  joined.append(parts.directory).append(parts.fileName).append(parts.extension);
  TARVEX_FUZZ_CHECK(joined == name);
  TARVEX_FUZZ_CHECK(parts.fileName.find_first_of(u"\\/") == std::u16string_view::npos);
  TARVEX_FUZZ_CHECK(parts.extension.empty() || parts.extension.front() == u'.');
  if (IsLogFileName(parts)) (void)ParseLogNumber(parts.fileName);
  const std::u16string_view directory = BackupLogDirectoryOf(parts);
  TARVEX_FUZZ_CHECK(directory.size() <= parts.directory.size());
  if (Succeeded(CheckPlacedFileName(parts))) {
    TARVEX_FUZZ_CHECK(!parts.fileName.empty() || !parts.extension.empty());
    TARVEX_FUZZ_CHECK(parts.fileName.find(u':') == std::u16string_view::npos);
    TARVEX_FUZZ_CHECK(parts.extension.find(u':') == std::u16string_view::npos);
  }
}

HRESULT ReadFileElement(MemorySource& source, uint8_t* piece) {
  FileHeader header;
  HRESULT hr = ReadFileHeader(source, NoText, &header);
  if (Failed(hr)) return hr;
  WideBuffer name;
  hr = ReadFileName(source, header, &name);
  if (Failed(hr)) return hr;
  TARVEX_FUZZ_CHECK(name[header.nameLength] == u'\0' && name[header.nameLength + 1] == u'\0');
  TakeApart(std::u16string_view(name.get()));
  for (uint64_t remaining = header.fileSize; remaining != 0;) {
    const uint32_t count = NextPieceSize(remaining);
    TARVEX_FUZZ_CHECK(count != 0 && count <= kPieceSize);
    hr = ReadFilePiece(source, piece, count, NoText);
    if (Failed(hr)) return hr;
    remaining -= count;
  }
  return kSOk;
}

HRESULT ReadAsTheRestoreDoes(MemorySource& source, uint8_t* piece) {
  StreamHeader header;
  HRESULT hr = ReadStreamHeader(source, NoText, &header);
  if (Failed(hr)) return hr;
  WideBuffer component;
  hr = ReadComponentName(source, header, &component);
  if (Failed(hr)) return hr;
  TARVEX_FUZZ_CHECK(component[header.nameLength] == u'\0');
  for (uint32_t i = 0; i < header.fileCount; ++i) {
    hr = ReadFileElement(source, piece);
    if (Failed(hr)) return hr;
  }
  LogHeader logHeader;
  hr = ReadLogHeader(source, NoText, &logHeader);
  if (Failed(hr)) return hr;
  for (uint32_t i = 0; i < logHeader.logCount; ++i) {
    hr = ReadFileElement(source, piece);
    if (Failed(hr)) return hr;
  }
  return CheckEndOfStream(source);
}

}  // namespace
}  // namespace tarvex::exchange55

// The input is a stored backup: its version word, then the layout.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static uint8_t piece[tarvex::exchange55::kPieceSize];
  tarvex::MemorySource source(data + 4, size - 4);
  const tarvex::HRESULT hr = tarvex::exchange55::ReadAsTheRestoreDoes(source, piece);
  TARVEX_FUZZ_CHECK(source.Offset() <= size - 4);
  if (tarvex::Succeeded(hr)) TARVEX_FUZZ_CHECK(source.Offset() == size - 4);
  return 0;
}
