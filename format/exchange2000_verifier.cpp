/*
 * Walks a stream once from front to back with the reader's functions, turning what it finds into
 * visitor calls and the first failure into a report entry. Run drives the walk and hands each
 * record, log list and file to a helper; the first failed result ends it. The records of all
 * databases come before any file bytes, so their file lists are held in memory until the files
 * they name have been read. Positions are taken from the report before each read, because a
 * message has to give the byte where the element began.
 */
#include "format/exchange2000_verifier.h"

#include <memory>
#include <new>

#include "format/exchange2000_reader.h"
#include "format/log_file_name.h"
#include "format/multi_string.h"
#include "platform/log_format.h"

namespace tarvex::exchange2000 {
namespace {

// The view ends at the first NUL and borrows the buffer's memory, so the buffer has to outlive it.
std::u16string_view View(const WideBuffer& text) { return std::u16string_view(text.get()); }

// Holds references to the caller's report and visitor, which must outlive it. It serves for one
// Run, since the walk uses up the source.
class Exchange2000Check {
 public:
  Exchange2000Check(VerifierReport& report, StreamVisitor& visitor)
      : report_(report), visitor_(visitor) {}

  HRESULT Run() {
    const uint64_t at = report_.Position();
    StreamHeader header;
    HRESULT hr = ReadStreamHeader(report_.Source(), &header);
    // The source itself might fail with the same code that the reader uses for too many databases.
    // SourceFailed separates the two; a failure of the source goes on to the general branch below.
    if (hr == kHrInvalidData && !report_.SourceFailed()) {
      return report_.Defect(hr, at,
                            FormatText("stream header at byte %I64u: %u databases, more than %u",
                                       {at, header.databaseCount, kMaxDatabases}));
    }
    // The reader answers kEFail for a wrong signature or layout version, so that code is passed
    // along with the text that describes this case.
    if (Failed(hr)) {
      return report_.HeaderFailed(
          hr, kEFail, at, "the stream header", StreamHeader::kSize,
          FormatText(
              "stream header at byte %I64u: signature %08x and layout version %u, "
              "expected %08x and %u",
              {at, header.signature, header.layoutVersion, kStreamSignature, kLayoutVersion}));
    }

    WideBuffer service;
    hr = report_.ReadString(ReadServiceName, header, header.serviceNameLength, "service name",
                            &service);
    if (Failed(hr)) return hr;

    WideBuffer instance;
    hr = report_.ReadString(ReadInstanceName, header, header.instanceNameLength, "instance name",
                            &instance);
    if (Failed(hr)) return hr;

    // The visitor hears of the storage group once both names are read and the count is within its
    // limit, and before the first database record.
    hr = visitor_.OnStorageGroup(View(service), View(instance), header.databaseCount);
    if (Failed(hr)) return report_.VisitorFailed(hr);

    // ReadStreamHeader has already held the count to kMaxDatabases, which bounds this allocation.
    // With a count of 0 no list is needed, so a null pointer is no failure then.
    std::unique_ptr<WideBuffer[]> fileLists(new (std::nothrow) WideBuffer[header.databaseCount]);
    if (!fileLists && header.databaseCount != 0) return report_.NoMemory();
    for (uint32_t i = 0; i < header.databaseCount; ++i) {
      hr = DatabaseRecord(i, &fileLists[i]);
      if (Failed(hr)) return hr;
    }
    for (uint32_t i = 0; i < header.databaseCount; ++i) {
      // The list ends at its first empty string, so an empty list gives no files. The two NULs
      // that the reader adds past the stored units stop the walk inside the buffer even when the
      // stored list lacks its own.
      for (const char16_t* path = fileLists[i].get(); *path != u'\0';
           path = NextMultiStringEntry(path)) {
        hr = File(FileRole::kDatabase, i, path);
        if (Failed(hr)) return hr;
      }
      // The list can go only now, because path pointed into it during the loop.
      fileLists[i].reset();
    }

    WideBuffer logList;
    hr = LogList(&logList);
    if (Failed(hr)) return hr;
    for (const char16_t* path = logList.get(); *path != u'\0'; path = NextMultiStringEntry(path)) {
      // A log file belongs to no database; the 0 is a filler, and the role tells the two kinds
      // apart.
      hr = File(FileRole::kLog, 0, path);
      if (Failed(hr)) return hr;
    }
    return report_.CheckEnd();
  }

 private:
  // The index counts from 0, while the messages number the records from 1. On success fileList
  // holds the list that Run walks later.
  HRESULT DatabaseRecord(uint32_t index, WideBuffer* fileList) {
    uint64_t at = report_.Position();
    DatabaseHeader header;
    HRESULT hr = ReadDatabaseHeader(report_.Source(), &header);
    if (Failed(hr)) {
      return report_.HeaderFailed(
          hr, kEFail, at, FormatText("the header of database record %u", {index + 1}),
          DatabaseHeader::kSize,
          FormatText("header of database record %u at byte %I64u: signature %08x, expected %08x",
                     {index + 1, at, header.signature, kDatabaseSignature}));
    }

    WideBuffer name;
    // From here on the position is that of the name, so the defects below point at the name and
    // not at its header.
    at = report_.Position();
    hr = ReadDatabaseName(report_.Source(), header, &name);
    if (Failed(hr)) {
      return report_.NameFailed(hr, at, FormatText("the name of database record %u", {index + 1}),
                                header.nameLength);
    }
    // Stored as a multi-string of one string: the name, its NUL and the closing NUL. The
    // buffer holds two NULs past the stored units, so the last stored unit is always there.
    const uint64_t nameUnits = StringUnits(name.get()) + 1;
    // The name "DB" is stored as D, B, NUL, NUL: StringUnits gives 3 and nameUnits is 4. With D,
    // B, NUL, X the length is still 4, but the last unit is not a NUL. An empty name gives 2, so
    // equal lengths also rule out a stored length of 0 and the index can't wrap.
    if (nameUnits == header.nameLength && name[header.nameLength - 1] != u'\0') {
      return report_.Defect(
          kHrInvalidData, at,
          FormatText("name of database record %u at byte %I64u: length %u, "
                     "but its last unit is %04x, not the NUL that ends the "
                     "list",
                     {index + 1, at, header.nameLength, uint32_t{name[header.nameLength - 1]}}));
    }
    // A larger stored length means that more follows the first string; a smaller one means that a
    // terminator is missing. D, B alone has length 2 against the 4 units needed.
    if (nameUnits != header.nameLength) {
      return report_.Defect(kHrInvalidData, at,
                            FormatText("name of database record %u at byte %I64u: length %u, "
                                       "but the name \"%ls\" with its two NULs has %I64u units",
                                       {index + 1, at, header.nameLength, name.get(), nameUnits}));
    }

    hr = report_.ReadList(ReadFileList, header, header.fileListLength,
                          FormatText("file list of database \"%ls\"", {name.get()}), fileList);
    if (Failed(hr)) return hr;

    hr = visitor_.OnDatabase(View(name), header.guid, MultiStringCount(fileList->get()));
    return Failed(hr) ? report_.VisitorFailed(hr) : kSOk;
  }

  HRESULT LogList(WideBuffer* logList) {
    uint64_t at = report_.Position();
    LogHeader header;
    HRESULT hr = ReadLogHeader(report_.Source(), &header);
    if (Failed(hr)) {
      return report_.HeaderFailed(hr, kEFail, at, "the log header", LogHeader::kSize,
                                  FormatText("log header at byte %I64u: signature %08x, "
                                             "expected %08x",
                                             {at, header.signature, kLogSignature}));
    }

    at = report_.Position();
    hr = report_.ReadList(ReadLogList, header, header.logListLength, "log list", logList);
    if (Failed(hr)) return hr;
    // The restore refuses the whole list before it writes the first log file.
    FileNameSet placed;
    for (const char16_t* path = logList->get(); *path != u'\0'; path = NextMultiStringEntry(path)) {
      // The name is judged before LogFileOwnName takes its last part, so the set below holds
      // acceptable names only.
      if (!IsAcceptableLogFileName(path)) {
        return report_.Defect(kHrInvalidName, at,
                              FormatText("log list at byte %I64u: \"%ls\" does not end in the "
                                         "name of a file that a log directory can hold",
                                         {at, path}));
      }
      hr = placed.Add(LogFileOwnName(path));
      // Running out of memory says nothing about the stream, so it is not reported as a defect.
      if (hr == kEOutOfMemory) return report_.NoMemory();
      if (Failed(hr)) {
        return report_.Defect(hr, at,
                              FormatText("log list at byte %I64u: \"%ls\" names the same file "
                                         "as an entry before it",
                                         {at, path}));
      }
    }
    // The visitor is told of the list after every entry has passed, and before the first log file
    // is read.
    hr = visitor_.OnLogList(MultiStringCount(logList->get()));
    return Failed(hr) ? report_.VisitorFailed(hr) : kSOk;
  }

  HRESULT File(FileRole role, uint32_t database, const char16_t* path) {
    const uint64_t at = report_.Position();
    FileHeader header;
    HRESULT hr = ReadFileHeader(report_.Source(), &header);
    if (Failed(hr)) {
      return report_.HeaderFailed(
          hr, kEFail, at, FormatText("the file header of \"%ls\"", {path}), FileHeader::kSize,
          FormatText("file header of \"%ls\" at byte %I64u: signature %08x, expected %08x",
                     {path, at, header.signature, kFileSignature}));
    }
    // The report gets the start of the element and the start of its data separately.
    const uint64_t dataStart = report_.Position();
    // The bytes are read into the same piece buffer again and again, and only their presence is
    // checked. A size of 0 skips the loop, and the file is still reported to the visitor.
    for (uint64_t remaining = header.fileSize; remaining != 0;) {
      const uint32_t piece = NextPieceSize(remaining);
      hr = ReadFilePiece(report_.Source(), report_.Piece(), piece);
      if (Failed(hr)) return report_.FileBytesFailed(hr, path, at, dataStart, header.fileSize);
      remaining -= piece;
    }
    // The visitor gets a file only after its last byte was read, so a file cut short never reaches
    // it.
    VerifiedFile file;
    file.role = role;
    file.name = path;
    file.size = header.fileSize;
    file.offset = at;
    file.database = database;
    hr = visitor_.OnFile(file);
    return Failed(hr) ? report_.VisitorFailed(hr) : kSOk;
  }

  VerifierReport& report_;
  StreamVisitor& visitor_;
};

}  // namespace

HRESULT VerifyFromStreamHeader(VerifierReport& report, StreamVisitor& visitor) {
  return Exchange2000Check(report, visitor).Run();
}

}  // namespace tarvex::exchange2000
