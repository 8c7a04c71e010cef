// The Exchange 2000 restore's reads, in the restore's order, over any bytes: a stored stream
// whatever its damage. Nothing may read outside its buffers, every name comes back
// terminated, and no log target leaves the log directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/exchange2000/restore_targets.h"
#include "format/exchange2000_reader.h"
#include "format/log_file_name.h"
#include "format/memory_bytes.h"
#include "format/multi_string.h"
#include "tests/fuzz/fuzz_check.h"

namespace tarvex::exchange2000 {
namespace {

constexpr char16_t kServer[] = u"EXCH1";
constexpr char16_t kLogPath[] = u"C:\\Program Files\\Exchsrvr\\SG1";
constexpr char16_t kLogTargetPrefix[] = u"\\\\EXCH1\\C$\\Program Files\\Exchsrvr\\SG1";

// ReadWideString's buffer has `count` stored units and two NULs after them.
void CheckTerminated(const WideBuffer& text, uint32_t count) {
  TARVEX_FUZZ_CHECK(text != nullptr);
  TARVEX_FUZZ_CHECK(text[count] == u'\0' && text[count + 1] == u'\0');
}

HRESULT ReadFileElement(MemorySource& source, uint8_t* piece) {
  FileHeader header;
  HRESULT hr = ReadFileHeader(source, &header);
  if (Failed(hr)) return hr;
  for (uint64_t remaining = header.fileSize; remaining != 0;) {
    const uint32_t count = NextPieceSize(remaining);
    TARVEX_FUZZ_CHECK(count != 0 && count <= kPieceSize);
    hr = ReadFilePiece(source, piece, count);
    if (Failed(hr)) return hr;
    remaining -= count;
  }
  return kSOk;
}

HRESULT ReadAsTheRestoreDoes(MemorySource& source) {
  StreamHeader header;
  HRESULT hr = ReadStreamHeader(source, &header);
  if (Failed(hr)) return hr;
  TARVEX_FUZZ_CHECK(header.databaseCount <= kMaxDatabases);
  WideBuffer service, instance;
  hr = ReadServiceName(source, header, &service);
  if (Failed(hr)) return hr;
  CheckTerminated(service, header.serviceNameLength);
  hr = ReadInstanceName(source, header, &instance);
  if (Failed(hr)) return hr;
  CheckTerminated(instance, header.instanceNameLength);

  struct Database {
    DatabaseHeader header;
    WideBuffer name, files;
  };
  std::vector<Database> databases(header.databaseCount);
  for (Database& database : databases) {
    hr = ReadDatabaseHeader(source, &database.header);
    if (Failed(hr)) return hr;
    hr = ReadDatabaseName(source, database.header, &database.name);
    if (Failed(hr)) return hr;
    CheckTerminated(database.name, database.header.nameLength);
    hr = ReadFileList(source, database.header, &database.files);
    if (Failed(hr)) return hr;
    CheckTerminated(database.files, database.header.fileListLength);
  }
  uint8_t piece[kPieceSize];
  for (const Database& database : databases) {
    const uint32_t count = MultiStringCount(database.files.get());
    TARVEX_FUZZ_CHECK(count <= database.header.fileListLength);
    for (uint32_t i = 0; i < count; ++i) {
      hr = ReadFileElement(source, piece);
      if (Failed(hr)) return hr;
    }
  }

  LogHeader logHeader;
  hr = ReadLogHeader(source, &logHeader);
  if (Failed(hr)) return hr;
  WideBuffer logs;
  hr = ReadLogList(source, logHeader, &logs);
  if (Failed(hr)) return hr;
  CheckTerminated(logs, logHeader.logListLength);
  for (const char16_t* path = logs.get(); *path != u'\0'; path = NextMultiStringEntry(path)) {
    if (!IsAcceptableLogFileName(path)) return kHrInvalidName;
  }
  std::u16string target;
  for (const char16_t* path = logs.get(); *path != u'\0'; path = NextMultiStringEntry(path)) {
    hr = FormatLogTarget(kServer, kLogPath, path, &target);
    if (Failed(hr)) {
      TARVEX_FUZZ_CHECK(hr == kHrFilenameExcedRange);
      return hr;
    }
    // The log path, then one name (after a backslash, or glued on when the stored path had
    // none): nothing that could climb out of the directory or name another place.
    const size_t prefix = std::char_traits<char16_t>::length(kLogTargetPrefix);
    TARVEX_FUZZ_CHECK(target.size() < kPathBufferUnits);
    TARVEX_FUZZ_CHECK(target.compare(0, prefix, kLogTargetPrefix) == 0);
    std::u16string name = target.substr(prefix);
    if (!name.empty() && name.front() == u'\\') name.erase(0, 1);
    TARVEX_FUZZ_CHECK(!name.empty() && name != u"." && name != u"..");
    TARVEX_FUZZ_CHECK(name.find_first_of(u"\\/:") == std::u16string::npos);
    hr = ReadFileElement(source, piece);
    if (Failed(hr)) return hr;
  }
  return CheckEndOfStream(source);
}

}  // namespace
}  // namespace tarvex::exchange2000

// The input is a stored backup: its version word, then the layout.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  tarvex::MemorySource source(data + 4, size - 4);
  const tarvex::HRESULT hr = tarvex::exchange2000::ReadAsTheRestoreDoes(source);
  TARVEX_FUZZ_CHECK(source.Offset() <= size - 4);
  // Only a stream read to its very end passes the end check.
  if (tarvex::Succeeded(hr)) TARVEX_FUZZ_CHECK(source.Offset() == size - 4);
  return 0;
}
