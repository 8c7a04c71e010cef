// What the checks of both layouts share: the source, watched so that a failure of its own is
// never taken for the stream's, the buffer file bytes pass through, and the ways a check
// ends, each of which fills in the caller's StreamCheck.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "format/stream_verifier.h"
#include "platform/byte_stream.h"
#include "platform/hresult.h"

namespace tarvex {

// Passes reads through and remembers a failure of the source other than its end, so that
// a read error is never reported as a stream cut short or as a wrong element.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(ByteSource& inner) : inner_(inner) {}
  [[nodiscard]] HRESULT SourceError() const { return sourceError_; }
  // The inner source's offset: the one the caller knows the stream by.
  [[nodiscard]] uint64_t Position() const { return inner_.Offset(); }

 protected:
  HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override;

 private:
  ByteSource& inner_;
  HRESULT sourceError_ = kSOk;
};

class VerifierReport {
 public:
  VerifierReport(ByteSource& source, StreamCheck* check) : source_(source), check_(*check) {}

  // What the layouts' readers read from.
  [[nodiscard]] ByteSource& Source() { return source_; }
  [[nodiscard]] uint64_t Position() const { return source_.Position(); }
  [[nodiscard]] bool SourceFailed() const { return Failed(source_.SourceError()); }
  void SetVersionWord(uint32_t versionWord) { check_.versionWord = versionWord; }

  // Room for one piece of file bytes of either layout; NoMemory's result when there is none.
  [[nodiscard]] HRESULT AllocatePiece();
  [[nodiscard]] uint8_t* Piece() { return piece_.get(); }

  // ---- names and lists, read by a layout's reader from the current position

  template <typename Header>
  using Reader = HRESULT (*)(ByteSource& source, const Header& header, WideBuffer* text);

  // A string stored with its NUL, its length counting exactly the text and that NUL.
  template <typename Header>
  [[nodiscard]] HRESULT ReadString(Reader<Header> read, const Header& header, uint32_t length,
                                   const std::string& what, WideBuffer* text) {
    const uint64_t at = Position();
    return CheckStored(read(Source(), header, text), at, Stored::kString, length, what, *text);
  }
  // A multi-string, its length counting every NUL, the closing one included.
  template <typename Header>
  [[nodiscard]] HRESULT ReadList(Reader<Header> read, const Header& header, uint32_t length,
                                 const std::string& what, WideBuffer* list) {
    const uint64_t at = Position();
    return CheckStored(read(Source(), header, list), at, Stored::kList, length, what, *list);
  }

  // The restore fails a stream with bytes after its last log file before it completes: a
  // defect, or Sound's result where nothing follows.
  [[nodiscard]] HRESULT CheckEnd();

  // ---- outcomes

  [[nodiscard]] HRESULT Sound();
  [[nodiscard]] HRESULT Defect(HRESULT hr, uint64_t offset, std::string message);
  [[nodiscard]] HRESULT ReadError();
  [[nodiscard]] HRESULT NoMemory();
  [[nodiscard]] HRESULT VisitorFailed(HRESULT hr);
  // A fixed-size element that could not be read whole.
  [[nodiscard]] HRESULT ReadFailed(HRESULT hr, uint64_t start, const std::string& what,
                                   uint64_t size);
  // A header the reader refused with `refused` (its signature is wrong) is a defect told by
  // `refusal`; any other failure is ReadFailed's.
  [[nodiscard]] HRESULT HeaderFailed(HRESULT hr, HRESULT refused, uint64_t start,
                                     const std::string& what, uint64_t size, std::string refusal);
  // A name or list read by its stored length.
  [[nodiscard]] HRESULT NameFailed(HRESULT hr, uint64_t start, const std::string& what,
                                   uint32_t length);
  [[nodiscard]] HRESULT FileBytesFailed(HRESULT hr, const char16_t* name, uint64_t element,
                                        uint64_t dataStart, uint64_t size);

 private:
  enum class Stored { kString, kList };
  // The reader's result `hr`, then the stored length against the text read from `at`.
  HRESULT CheckStored(HRESULT hr, uint64_t at, Stored stored, uint32_t length,
                      const std::string& what, const WideBuffer& text);

  WatchedSource source_;
  StreamCheck& check_;
  std::unique_ptr<uint8_t[]> piece_;
};

}  // namespace tarvex
