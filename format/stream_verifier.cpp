#include "format/stream_verifier.h"

#include <memory>
#include <new>
#include <optional>

#include "format/exchange2000_reader.h"
#include "format/exchange55_reader.h"
#include "format/log_file_name.h"
#include "format/multi_string.h"
#include "platform/error_text.h"
#include "platform/log.h"

namespace tarvex {
namespace {

// Passes reads through and remembers a failure of the source other than its end, so that
// a read error is never reported as a stream cut short or as a wrong element.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(ByteSource& inner) : inner_(inner) {}
  [[nodiscard]] HRESULT SourceError() const { return sourceError_; }
  // The inner source's offset: the one the caller knows the stream by.
  [[nodiscard]] uint64_t Position() const { return inner_.Offset(); }

 protected:
  HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override {
    HRESULT hr = inner_.Read(buffer, count, read);
    if (Failed(hr) && hr != kHrReadFault && Succeeded(sourceError_)) sourceError_ = hr;
    return hr;
  }

 private:
  ByteSource& inner_;
  HRESULT sourceError_ = kSOk;
};

std::u16string_view View(const WideBuffer& text) { return std::u16string_view(text.get()); }

class Walker {
 public:
  Walker(ByteSource& source, Os& os, StreamVisitor& visitor, StreamCheck* check)
      : source_(source), os_(os), visitor_(visitor), check_(*check) {}

  HRESULT Run() {
    piece_.reset(new (std::nothrow) uint8_t[exchange55::kPieceSize]);
    if (!piece_) return NoMemory();
    uint8_t word[4];
    const uint64_t start = source_.Position();
    HRESULT hr = source_.ReadExact(word, sizeof word);
    if (hr == kHrReadFault && source_.Position() == start && !SourceFailed()) {
      return Defect(hr, start, "the stream is empty: not even a version word");
    }
    if (Failed(hr)) return ReadFailed(hr, start, "the version word", sizeof word);
    check_.versionWord = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
                         uint32_t{word[3]} << 24;
    if (check_.versionWord == exchange2000::kVersionWord) return Exchange2000();
    if (check_.versionWord == exchange55::kVersionWord) return Exchange55();
    return Defect(kHrInvalidData, start,
                  FormatText("unknown version word %u (%08x): a backup begins with 2000 or 55",
                             {check_.versionWord, check_.versionWord}));
  }

 private:
  // ---- Exchange 2000

  HRESULT Exchange2000() {
    uint64_t at = source_.Position();
    exchange2000::StreamHeader header;
    HRESULT hr = exchange2000::ReadStreamHeader(source_, &header);
    if (hr == kEFail && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("stream header at byte %I64u: signature %08x and layout version "
                               "%u, expected %08x and %u",
                               {at, header.signature, header.layoutVersion,
                                exchange2000::kStreamSignature, exchange2000::kLayoutVersion}));
    }
    if (hr == kHrInvalidData && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("stream header at byte %I64u: %u databases, more than %u", {
                        at, header.databaseCount, exchange2000::kMaxDatabases}));
    }
    if (Failed(hr)) return ReadFailed(hr, at, "the stream header", exchange2000::StreamHeader::kSize);

    WideBuffer service;
    at = source_.Position();
    hr = exchange2000::ReadServiceName(source_, header, &service);
    if (Failed(hr)) return NameFailed(hr, at, "the service name", header.serviceNameLength);
    hr = CheckStringLength(service, header.serviceNameLength, at, "service name");
    if (Failed(hr)) return hr;

    WideBuffer instance;
    at = source_.Position();
    hr = exchange2000::ReadInstanceName(source_, header, &instance);
    if (Failed(hr)) return NameFailed(hr, at, "the instance name", header.instanceNameLength);
    hr = CheckStringLength(instance, header.instanceNameLength, at, "instance name");
    if (Failed(hr)) return hr;

    hr = visitor_.OnStorageGroup(View(service), View(instance), header.databaseCount);
    if (Failed(hr)) return VisitorFailed(hr);

    std::unique_ptr<WideBuffer[]> fileLists(new (std::nothrow) WideBuffer[header.databaseCount]);
    if (!fileLists && header.databaseCount != 0) return NoMemory();
    for (uint32_t i = 0; i < header.databaseCount; ++i) {
      hr = DatabaseRecord(i, &fileLists[i]);
      if (Failed(hr)) return hr;
    }
    for (uint32_t i = 0; i < header.databaseCount; ++i) {
      for (const char16_t* path = fileLists[i].get(); *path != u'\0';
           path = NextMultiStringEntry(path)) {
        hr = Exchange2000File(FileRole::kDatabase, i, path);
        if (Failed(hr)) return hr;
      }
      fileLists[i].reset();
    }

    WideBuffer logList;
    hr = LogList(&logList);
    if (Failed(hr)) return hr;
    for (const char16_t* path = logList.get(); *path != u'\0';
         path = NextMultiStringEntry(path)) {
      hr = Exchange2000File(FileRole::kLog, 0, path);
      if (Failed(hr)) return hr;
    }
    return Exchange2000End();
  }

  HRESULT DatabaseRecord(uint32_t index, WideBuffer* fileList) {
    uint64_t at = source_.Position();
    exchange2000::DatabaseHeader header;
    HRESULT hr = exchange2000::ReadDatabaseHeader(source_, &header);
    if (hr == kEFail && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("header of database record %u at byte %I64u: signature %08x, "
                               "expected %08x",
                               {index + 1, at, header.signature, exchange2000::kDatabaseSignature}));
    }
    if (Failed(hr)) {
      return ReadFailed(hr, at, FormatText("the header of database record %u", {index + 1}),
                        exchange2000::DatabaseHeader::kSize);
    }

    WideBuffer name;
    at = source_.Position();
    hr = exchange2000::ReadDatabaseName(source_, header, &name);
    if (Failed(hr)) {
      return NameFailed(hr, at, FormatText("the name of database record %u", {index + 1}),
                        header.nameLength);
    }
    // Stored as a multi-string of one string: the name, its NUL and the closing NUL. The
    // buffer holds two NULs past the stored units, so the last stored unit is always there.
    const uint64_t nameUnits = StringUnits(name.get()) + 1;
    if (nameUnits == header.nameLength && name[header.nameLength - 1] != u'\0') {
      return Defect(kHrInvalidData, at,
                    FormatText("name of database record %u at byte %I64u: length %u, but its "
                               "last unit is %04x, not the NUL that ends the list",
                               {index + 1, at, header.nameLength,
                                uint32_t{name[header.nameLength - 1]}}));
    }
    if (nameUnits != header.nameLength) {
      return Defect(kHrInvalidData, at,
                    FormatText("name of database record %u at byte %I64u: length %u, but the "
                               "name \"%ls\" with its two NULs has %I64u units",
                               {index + 1, at, header.nameLength, name.get(), nameUnits}));
    }

    at = source_.Position();
    hr = exchange2000::ReadFileList(source_, header, fileList);
    if (Failed(hr)) {
      return NameFailed(hr, at, FormatText("the file list of database \"%ls\"", {name.get()}),
                        header.fileListLength);
    }
    hr = CheckListLength(*fileList, header.fileListLength, at,
                         FormatText("file list of database \"%ls\"", {name.get()}));
    if (Failed(hr)) return hr;

    hr = visitor_.OnDatabase(View(name), header.guid, MultiStringCount(fileList->get()));
    return Failed(hr) ? VisitorFailed(hr) : kSOk;
  }

  HRESULT LogList(WideBuffer* logList) {
    uint64_t at = source_.Position();
    exchange2000::LogHeader header;
    HRESULT hr = exchange2000::ReadLogHeader(source_, &header);
    if (hr == kEFail && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("log header at byte %I64u: signature %08x, expected %08x",
                               {at, header.signature, exchange2000::kLogSignature}));
    }
    if (Failed(hr)) return ReadFailed(hr, at, "the log header", exchange2000::LogHeader::kSize);

    at = source_.Position();
    hr = exchange2000::ReadLogList(source_, header, logList);
    if (Failed(hr)) return NameFailed(hr, at, "the log list", header.logListLength);
    hr = CheckListLength(*logList, header.logListLength, at, "log list");
    if (Failed(hr)) return hr;
    // The restore refuses the whole list before it writes the first log file.
    FileNameSet placed;
    for (const char16_t* path = logList->get(); *path != u'\0';
         path = NextMultiStringEntry(path)) {
      if (!IsAcceptableLogFileName(path)) {
        return Defect(kHrInvalidName, at,
                      FormatText("log list at byte %I64u: \"%ls\" does not end in the name of "
                                 "a file that a log directory can hold",
                                 {at, path}));
      }
      hr = placed.Add(LogFileOwnName(path));
      if (hr == kEOutOfMemory) return NoMemory();
      if (Failed(hr)) {
        return Defect(hr, at,
                      FormatText("log list at byte %I64u: \"%ls\" names the same file as an "
                                 "entry before it",
                                 {at, path}));
      }
    }
    hr = visitor_.OnLogList(MultiStringCount(logList->get()));
    return Failed(hr) ? VisitorFailed(hr) : kSOk;
  }

  HRESULT Exchange2000File(FileRole role, uint32_t database, const char16_t* path) {
    const uint64_t at = source_.Position();
    exchange2000::FileHeader header;
    HRESULT hr = exchange2000::ReadFileHeader(source_, &header);
    if (hr == kEFail && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("file header of \"%ls\" at byte %I64u: signature %08x, expected "
                               "%08x",
                               {path, at, header.signature, exchange2000::kFileSignature}));
    }
    if (Failed(hr)) {
      return ReadFailed(hr, at, FormatText("the file header of \"%ls\"", {path}),
                        exchange2000::FileHeader::kSize);
    }
    const uint64_t dataStart = source_.Position();
    for (uint64_t remaining = header.fileSize; remaining != 0;) {
      const uint32_t piece = exchange2000::NextPieceSize(remaining);
      hr = exchange2000::ReadFilePiece(source_, piece_.get(), piece);
      if (Failed(hr)) return FileBytesFailed(hr, path, at, dataStart, header.fileSize);
      remaining -= piece;
    }
    VerifiedFile file;
    file.role = role;
    file.name = path;
    file.size = header.fileSize;
    file.offset = at;
    file.database = database;
    hr = visitor_.OnFile(file);
    return Failed(hr) ? VisitorFailed(hr) : kSOk;
  }

  // The restore fails a stream with bytes after its last log file before it completes.
  HRESULT Exchange2000End() {
    const uint64_t at = source_.Position();
    HRESULT hr = exchange2000::CheckEndOfStream(source_);
    if (SourceFailed()) return ReadError();
    if (Failed(hr)) {
      return Defect(hr, at, FormatText("data follows the last log file, from byte %I64u", {at}));
    }
    return Sound();
  }

  // ---- Exchange 5.5

  HRESULT Exchange55() {
    const exchange55::ErrorTextFunction errorText = [this](HRESULT hr) {
      return SystemErrorText(hr);
    };
    uint64_t at = source_.Position();
    exchange55::StreamHeader header;
    HRESULT hr = exchange55::ReadStreamHeader(source_, errorText, &header);
    if (hr == kHrFileCorrupt && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("stream header at byte %I64u: signature %08x, expected %08x",
                               {at, header.signature, exchange55::kStreamSignature}));
    }
    if (Failed(hr)) return ReadFailed(hr, at, "the stream header", exchange55::StreamHeader::kSize);

    WideBuffer component;
    at = source_.Position();
    hr = exchange55::ReadComponentName(source_, header, &component);
    if (Failed(hr)) return NameFailed(hr, at, "the component name", header.nameLength);
    hr = CheckStringLength(component, header.nameLength, at, "component name");
    if (Failed(hr)) return hr;
    hr = visitor_.OnComponent(View(component), header.fileCount);
    if (Failed(hr)) return VisitorFailed(hr);

    for (uint32_t i = 0; i < header.fileCount; ++i) {
      hr = Exchange55File(FileRole::kDatabase, i, errorText);
      if (Failed(hr)) return hr;
    }

    at = source_.Position();
    exchange55::LogHeader logHeader;
    hr = exchange55::ReadLogHeader(source_, errorText, &logHeader);
    if (hr == kHrFileCorrupt && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("log header at byte %I64u: signature %08x, expected %08x",
                               {at, logHeader.signature, exchange55::kLogSignature}));
    }
    if (Failed(hr)) return ReadFailed(hr, at, "the log header", exchange55::LogHeader::kSize);
    hr = visitor_.OnLogCount(logHeader.logCount);
    if (Failed(hr)) return VisitorFailed(hr);

    for (uint32_t i = 0; i < logHeader.logCount; ++i) {
      hr = Exchange55File(FileRole::kLog, i, errorText);
      if (Failed(hr)) return hr;
    }

    at = source_.Position();
    hr = exchange55::CheckEndOfStream(source_);
    if (SourceFailed()) return ReadError();
    if (Failed(hr)) {
      return Defect(hr, at, FormatText("data follows the last log file, from byte %I64u", {at}));
    }
    return Sound();
  }

  HRESULT Exchange55File(FileRole role, uint32_t index,
                         const exchange55::ErrorTextFunction& errorText) {
    const char* kind = role == FileRole::kDatabase ? "database file" : "log file";
    const uint64_t at = source_.Position();
    exchange55::FileHeader header;
    HRESULT hr = exchange55::ReadFileHeader(source_, errorText, &header);
    if (hr == kHrFileCorrupt && !SourceFailed()) {
      return Defect(hr, at,
                    FormatText("header of %s %u at byte %I64u: signature %08x, expected %08x",
                               {kind, index + 1, at, header.signature,
                                exchange55::kFileSignature}));
    }
    if (Failed(hr)) {
      return ReadFailed(hr, at, FormatText("the header of %s %u", {kind, index + 1}),
                        exchange55::FileHeader::kSize);
    }

    WideBuffer name;
    const uint64_t nameAt = source_.Position();
    hr = exchange55::ReadFileName(source_, header, &name);
    if (Failed(hr)) {
      return NameFailed(hr, nameAt, FormatText("the name of %s %u", {kind, index + 1}),
                        header.nameLength);
    }
    hr = CheckStringLength(name, header.nameLength, nameAt,
                           FormatText("name of %s %u", {kind, index + 1}));
    if (Failed(hr)) return hr;
    hr = CheckPlacedName(header, name, nameAt, kind, index);
    if (Failed(hr)) return hr;

    const uint64_t dataStart = source_.Position();
    for (uint64_t remaining = header.fileSize; remaining != 0;) {
      const uint32_t piece = exchange55::NextPieceSize(remaining);
      hr = exchange55::ReadFilePiece(source_, piece_.get(), piece, errorText);
      if (Failed(hr)) return FileBytesFailed(hr, name.get(), at, dataStart, header.fileSize);
      remaining -= piece;
    }
    VerifiedFile file;
    file.role = role;
    file.name = View(name);
    file.size = header.fileSize;
    file.offset = at;
    file.typeCode = header.typeCode;
    hr = visitor_.OnFile(file);
    return Failed(hr) ? VisitorFailed(hr) : kSOk;
  }

  // A file with bit 0x20 that the server has no exact place for goes into its log directory
  // under its stored name: the restore refuses a name there that is no file of its own.
  HRESULT CheckPlacedName(const exchange55::FileHeader& header, const WideBuffer& name,
                          uint64_t at, const char* kind, uint32_t index) {
    if ((header.typeCode & exchange55::kLogDirectoryBit) == 0) return kSOk;
    const std::u16string_view placed = PlacedFileName(View(name));
    if (!IsAcceptableFileName(placed)) {
      return Defect(kHrInvalidName, at,
                    FormatText("name of %s %u at byte %I64u: \"%ls\" is not the name of a file "
                               "that a log directory can hold",
                               {kind, index + 1, at, name.get()}));
    }
    const HRESULT hr = placed_.Add(placed);
    if (hr == kEOutOfMemory) return NoMemory();
    if (Failed(hr)) {
      return Defect(hr, at,
                    FormatText("name of %s %u at byte %I64u: \"%ls\" names the same file in the "
                               "log directory as a file before it",
                               {kind, index + 1, at, name.get()}));
    }
    return kSOk;
  }

  std::optional<std::string> SystemErrorText(HRESULT hr) {
    std::optional<std::string> message = os_.SystemMessage(static_cast<uint32_t>(hr));
    if (!message.has_value() || message->empty()) return std::nullopt;
    return FormatErrorText(hr, *message);
  }

  // ---- lengths

  // A string stored with its NUL: the length counts exactly the text and that NUL.
  HRESULT CheckStringLength(const WideBuffer& text, uint32_t length, uint64_t at,
                            const std::string& what) {
    const uint64_t units = StringUnits(text.get());
    if (units == length) return kSOk;
    return Defect(kHrInvalidData, at,
                  FormatText("%s at byte %I64u: length %u, but \"%ls\" with its NUL has %I64u "
                             "units",
                             {what, at, length, text.get(), units}));
  }

  // A multi-string: the length counts every NUL, the closing one included.
  HRESULT CheckListLength(const WideBuffer& list, uint32_t length, uint64_t at,
                          const std::string& what) {
    const uint64_t units = MultiStringUnits(list.get());
    if (units == length) return kSOk;
    return Defect(kHrInvalidData, at,
                  FormatText("%s at byte %I64u: length %u, but the list it holds has %I64u "
                             "units with its NULs",
                             {what, at, length, units}));
  }

  // ---- outcomes

  bool SourceFailed() const { return Failed(source_.SourceError()); }

  HRESULT Sound() {
    check_.length = source_.Position();
    return kSOk;
  }

  HRESULT Defect(HRESULT hr, uint64_t offset, std::string message) {
    check_.defect = true;
    check_.offset = offset;
    check_.message = std::move(message);
    check_.length = source_.Position();
    return hr;
  }

  HRESULT ReadError() {
    const HRESULT hr = source_.SourceError();
    check_.defect = false;
    check_.offset = source_.Position();
    check_.message = FormatText("reading the stream failed at byte %I64u (%08x)",
                                {check_.offset, hr});
    check_.length = check_.offset;
    return hr;
  }

  HRESULT NoMemory() {
    check_.defect = false;
    check_.offset = source_.Position();
    check_.message = "out of memory";
    check_.length = check_.offset;
    return kEOutOfMemory;
  }

  HRESULT VisitorFailed(HRESULT hr) {
    check_.defect = false;
    check_.offset = source_.Position();
    check_.length = check_.offset;
    return hr;
  }

  // A fixed-size element that could not be read whole.
  HRESULT ReadFailed(HRESULT hr, uint64_t start, const std::string& what, uint64_t size) {
    if (SourceFailed()) return ReadError();
    if (hr == kEOutOfMemory) return NoMemory();
    const uint64_t end = source_.Position();
    return Defect(hr, end,
                  FormatText("the stream ends at byte %I64u, in %s that begins at byte %I64u "
                             "(%I64u of its %I64u bytes)",
                             {end, what, start, end - start, size}));
  }

  // A name or list read by its stored length.
  HRESULT NameFailed(HRESULT hr, uint64_t start, const std::string& what, uint32_t length) {
    if (SourceFailed()) return ReadError();
    // The restore meets such a length as an allocation it cannot make; here it is the
    // stream's fault, not the machine's.
    if (hr == kEOutOfMemory && uint64_t{length} * 2 > UINT32_MAX) {
      return Defect(hr, start,
                    FormatText("%s at byte %I64u: length %u units, more than a stream holds",
                               {what, start, length}));
    }
    if (hr == kEOutOfMemory) return NoMemory();
    if (hr == kHrInvalidData) {
      return Defect(hr, start,
                    FormatText("%s at byte %I64u: length %u units, more than a stream holds",
                               {what, start, length}));
    }
    if (length == 0) {
      return Defect(hr, start, FormatText("%s at byte %I64u: length 0, not even a NUL",
                                          {what, start}));
    }
    return ReadFailed(hr, start, what, uint64_t{length} * 2);
  }

  HRESULT FileBytesFailed(HRESULT hr, const char16_t* name, uint64_t element, uint64_t dataStart,
                          uint64_t size) {
    if (SourceFailed()) return ReadError();
    const uint64_t end = source_.Position();
    return Defect(hr, end,
                  FormatText("the stream ends at byte %I64u, in the bytes of \"%ls\" (its file "
                             "element begins at byte %I64u; %I64u of its %I64u bytes are there)",
                             {end, name, element, end - dataStart, size}));
  }

  WatchedSource source_;
  Os& os_;
  StreamVisitor& visitor_;
  StreamCheck& check_;
  std::unique_ptr<uint8_t[]> piece_;
  FileNameSet placed_;  // the names an Exchange 5.5 restore would place in its log directory
};

}  // namespace

HRESULT VerifyStream(ByteSource& source, Os& os, StreamVisitor& visitor, StreamCheck* check) {
  *check = {};
  try {
    Walker walker(source, os, visitor, check);
    return walker.Run();
  } catch (const std::bad_alloc&) {
    check->defect = false;
    check->message = "out of memory";
    return kEOutOfMemory;
  }
}

}  // namespace tarvex
