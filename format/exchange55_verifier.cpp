/*
 * Walks a stream from its stream header to its end with the shared readers, passing what it finds
 * to a visitor and each failure to the report. One check object serves one walk: Run takes the
 * file counts from the headers and calls File for each entry, and File reads the header, the name
 * and then the bytes. The first failure ends the walk, since each element is found only by reading
 * the one before it in full.
 */
#include "format/exchange55_verifier.h"

#include <optional>
#include <string>

#include "format/exchange55_reader.h"
#include "format/log_file_name.h"
#include "format/multi_string.h"
#include "platform/error_text.h"
#include "platform/log_format.h"

namespace tarvex::exchange55 {
namespace {

// The view ends at the first NUL, so text stored after an embedded NUL is not seen. It borrows the
// buffer and must not outlive it.
std::u16string_view View(const WideBuffer& text) { return std::u16string_view(text.get()); }

class Exchange55Check {
 public:
  Exchange55Check(VerifierReport& report, Os& os, StreamVisitor& visitor)
      : report_(report), os_(os), visitor_(visitor) {}
  // errorText_ holds `this`.
  Exchange55Check(const Exchange55Check&) = delete;
  Exchange55Check& operator=(const Exchange55Check&) = delete;

  HRESULT Run() {
    // Taken before the read, so that a failure is reported at the header's first byte and not
    // where the read stopped.
    uint64_t at = report_.Position();
    StreamHeader header;
    HRESULT hr = ReadStreamHeader(report_.Source(), errorText_, &header);
    if (Failed(hr)) {
      // kHrFileCorrupt is what ReadStreamHeader returns for a wrong signature, the case that the
      // formatted text describes.
      return report_.HeaderFailed(hr, kHrFileCorrupt, at, "the stream header", StreamHeader::kSize,
                                  FormatText("stream header at byte %I64u: signature %08x, "
                                             "expected %08x",
                                             {at, header.signature, kStreamSignature}));
    }

    WideBuffer component;
    hr = report_.ReadString(ReadComponentName, header, header.nameLength, "component name",
                            &component);
    if (Failed(hr)) return hr;
    hr = visitor_.OnComponent(View(component), header.fileCount);
    if (Failed(hr)) return report_.VisitorFailed(hr);

    // A count of 0 skips the loop, and the log header is then expected right after the component
    // name.
    for (uint32_t i = 0; i < header.fileCount; ++i) {
      hr = File(FileRole::kDatabase, i);
      if (Failed(hr)) return hr;
    }

    at = report_.Position();
    LogHeader logHeader;
    hr = ReadLogHeader(report_.Source(), errorText_, &logHeader);
    if (Failed(hr)) {
      return report_.HeaderFailed(hr, kHrFileCorrupt, at, "the log header", LogHeader::kSize,
                                  FormatText("log header at byte %I64u: signature %08x, "
                                             "expected %08x",
                                             {at, logHeader.signature, kLogSignature}));
    }
    hr = visitor_.OnLogCount(logHeader.logCount);
    if (Failed(hr)) return report_.VisitorFailed(hr);

    for (uint32_t i = 0; i < logHeader.logCount; ++i) {
      hr = File(FileRole::kLog, i);
      if (Failed(hr)) return hr;
    }
    return report_.CheckEnd();
  }

 private:
  // Checks one file element, of either role. The index counts from 0 but messages count from 1, so
  // index 0 of the logs is "log file 1".
  HRESULT File(FileRole role, uint32_t index) {
    const char* kind = role == FileRole::kDatabase ? "database file" : "log file";
    const uint64_t at = report_.Position();
    FileHeader header;
    HRESULT hr = ReadFileHeader(report_.Source(), errorText_, &header);
    if (Failed(hr)) {
      return report_.HeaderFailed(
          hr, kHrFileCorrupt, at, FormatText("the header of %s %u", {kind, index + 1}),
          FileHeader::kSize,
          FormatText("header of %s %u at byte %I64u: signature %08x, expected %08x",
                     {kind, index + 1, at, header.signature, kFileSignature}));
    }

    WideBuffer name;
    const uint64_t nameAt = report_.Position();
    hr = report_.ReadString(ReadFileName, header, header.nameLength,
                            FormatText("name of %s %u", {kind, index + 1}), &name);
    if (Failed(hr)) return hr;
    // Runs before the file's bytes are read, so a name that cannot be placed ends the check
    // without reading through its data.
    hr = CheckPlacedName(header, name, nameAt, kind, index);
    if (Failed(hr)) return hr;

    const uint64_t dataStart = report_.Position();
    // The bytes are read only to prove that they are there. With fileSize equal to two pieces and
    // 10 bytes, the reads are kPieceSize, kPieceSize and 10; a fileSize of 0 reads nothing and the
    // file still reaches the visitor. NextPieceSize never exceeds remaining, so the subtraction
    // cannot wrap.
    for (uint64_t remaining = header.fileSize; remaining != 0;) {
      const uint32_t piece = NextPieceSize(remaining);
      hr = ReadFilePiece(report_.Source(), report_.Piece(), piece, errorText_);
      if (Failed(hr)) {
        return report_.FileBytesFailed(hr, name.get(), at, dataStart, header.fileSize);
      }
      remaining -= piece;
    }
    VerifiedFile file;
    file.role = role;
    // Borrows from name, which is released when this method returns, so a visitor that keeps the
    // name past OnFile must copy it.
    file.name = View(name);
    file.size = header.fileSize;
    file.offset = at;
    file.typeCode = header.typeCode;
    hr = visitor_.OnFile(file);
    return Failed(hr) ? report_.VisitorFailed(hr) : kSOk;
  }

  // A file with bit 0x20 that the server has no exact place for goes into its log directory
  // under its stored name: the restore refuses a name there that is no file of its own.
  HRESULT CheckPlacedName(const FileHeader& header, const WideBuffer& name, uint64_t at,
                          const char* kind, uint32_t index) {
    if ((header.typeCode & kLogDirectoryBit) == 0) return kSOk;
    // The rules apply to the last part only: "C:\logs\E00.log" is checked and remembered as
    // "E00.log".
    const std::u16string_view placed = PlacedFileName(View(name));
    if (!IsAcceptableFileName(placed)) {
      return report_.Defect(kHrInvalidName, at,
                            FormatText("name of %s %u at byte %I64u: \"%ls\" is not the name of "
                                       "a file that a log directory can hold",
                                       {kind, index + 1, at, name.get()}));
    }
    // Add ignores case, so "e00.LOG" after "E00.log" is refused even if their stored directories
    // differ.
    const HRESULT hr = placed_.Add(placed);
    // Running out of memory says nothing about the stream, so it is kept apart from the defects.
    if (hr == kEOutOfMemory) return report_.NoMemory();
    if (Failed(hr)) {
      return report_.Defect(hr, at,
                            FormatText("name of %s %u at byte %I64u: \"%ls\" names the same file "
                                       "in the log directory as a file before it",
                                       {kind, index + 1, at, name.get()}));
    }
    return kSOk;
  }

  std::optional<std::string> SystemErrorText(HRESULT hr) {
    std::optional<std::string> message = os_.SystemMessage(static_cast<uint32_t>(hr));
    // An empty message counts as none, so the log line shows "(null)" instead of a blank.
    if (!message.has_value() || message->empty()) return std::nullopt;
    return FormatErrorText(hr, *message);
  }

  VerifierReport& report_;
  Os& os_;
  StreamVisitor& visitor_;
  // The lambda captures this, so a copied object would call back into the one it was copied from;
  // that is why copying is deleted.
  const ErrorTextFunction errorText_ = [this](HRESULT hr) { return SystemErrorText(hr); };
  // Shared by database and log files for the whole walk, so a clash between the two roles is found
  // too.
  FileNameSet placed_;  // the names the restore would place in its log directory
};

}  // namespace

HRESULT VerifyFromStreamHeader(VerifierReport& report, Os& os, StreamVisitor& visitor) {
  return Exchange55Check(report, os, visitor).Run();
}

}  // namespace tarvex::exchange55
