/*
 * Turns the result of each checking step into an HRESULT and a filled-in StreamCheck, separating
 * faults in the stream from failures of the source or of memory. Reads go through WatchedSource,
 * which remembers a real read error, and the failure methods that sort out a reader's result ask
 * for that error first. What remains is reported through Defect with the offset where the stream
 * is wrong. Each outcome hands back an HRESULT, so a caller can return it directly.
 */
#include "format/verifier_report.h"

#include <algorithm>
#include <new>
#include <utility>

#include "format/end_of_stream.h"
#include "format/exchange2000_layout.h"
#include "format/exchange55_layout.h"
#include "format/multi_string.h"
#include "platform/log_format.h"

namespace tarvex {

HRESULT WatchedSource::FullRead(void* buffer, uint32_t count, uint32_t* read) {
  HRESULT hr = inner_.Read(buffer, count, read);
  // kHrReadFault is left out because it stands for the end of the source, which is the stream's
  // own fault. The first other error is kept, whatever code the reader makes of it or later reads
  // return.
  if (Failed(hr) && hr != kHrReadFault && Succeeded(sourceError_)) sourceError_ = hr;
  return hr;
}

HRESULT VerifierReport::AllocatePiece() {
  constexpr uint32_t kLargestPiece = std::max(exchange2000::kPieceSize, exchange55::kPieceSize);
  // The non-throwing new makes a failed allocation a null pointer, reported by NoMemory as a
  // result instead of an exception.
  piece_.reset(new (std::nothrow) uint8_t[kLargestPiece]);
  return piece_ ? kSOk : NoMemory();
}

HRESULT VerifierReport::CheckStored(HRESULT hr, uint64_t at, Stored stored, uint32_t length,
                                    const std::string& what, const WideBuffer& text) {
  if (Failed(hr)) return NameFailed(hr, at, "the " + what, length);
  // Counts the units up to the terminator and compares them with the stored length. A string
  // stored with length 6 as ab NUL cd NUL counts 3, so text behind the first NUL is a defect.
  const uint64_t units = stored == Stored::kList ? MultiStringUnits(text.get())
                                                 : StringUnits(text.get());
  if (units == length) return kSOk;
  if (stored == Stored::kList) {
    return Defect(kHrInvalidData, at,
                  FormatText("%s at byte %I64u: length %u, but the list it holds has %I64u "
                             "units with its NULs",
                             {what, at, length, units}));
  }
  return Defect(kHrInvalidData, at,
                FormatText("%s at byte %I64u: length %u, but \"%ls\" with its NUL has %I64u "
                           "units",
                           {what, at, length, text.get(), units}));
}

HRESULT VerifierReport::CheckEnd() {
  // Taken before the probe for more data, which may itself move the position.
  const uint64_t at = Position();
  HRESULT hr = CheckEndOfStream(source_);
  if (SourceFailed()) return ReadError();
  if (Failed(hr)) {
    return Defect(hr, at, FormatText("data follows the last log file, from byte %I64u", {at}));
  }
  return Sound();
}

HRESULT VerifierReport::Sound() {
  check_.length = Position();
  return kSOk;
}

HRESULT VerifierReport::Defect(HRESULT hr, uint64_t offset, std::string message) {
  // The offset says where the stream is wrong, while the length says how far it was read; a bad
  // name found after reading it has an offset before the length.
  check_.defect = true;
  check_.offset = offset;
  check_.message = std::move(message);
  check_.length = Position();
  return hr;
}

HRESULT VerifierReport::ReadError() {
  // Uses the remembered error, not the reader's result, so it is meant to be called only when
  // SourceFailed() is true.
  const HRESULT hr = source_.SourceError();
  check_.defect = false;
  check_.offset = Position();
  check_.message =
      FormatText("reading the stream failed at byte %I64u (%08x)", {check_.offset, hr});
  check_.length = check_.offset;
  return hr;
}

HRESULT VerifierReport::NoMemory() {
  check_.defect = false;
  check_.offset = Position();
  check_.message = "out of memory";
  check_.length = check_.offset;
  return kEOutOfMemory;
}

HRESULT VerifierReport::VisitorFailed(HRESULT hr) {
  // The message is left as it was; only the position is filled in.
  check_.defect = false;
  check_.offset = Position();
  check_.length = check_.offset;
  return hr;
}

HRESULT VerifierReport::ReadFailed(HRESULT hr, uint64_t start, const std::string& what,
                                   uint64_t size) {
  // The order matters: once source errors and lack of memory are ruled out, the failure is taken
  // as a stream cut short. A 28-byte header begun at byte 100 with the source ending at 110 is
  // reported as 10 of its 28 bytes.
  if (SourceFailed()) return ReadError();
  if (hr == kEOutOfMemory) return NoMemory();
  const uint64_t end = Position();
  return Defect(hr, end,
                FormatText("the stream ends at byte %I64u, in %s that begins at byte %I64u "
                           "(%I64u of its %I64u bytes)",
                           {end, what, start, end - start, size}));
}

HRESULT VerifierReport::HeaderFailed(HRESULT hr, HRESULT refused, uint64_t start,
                                     const std::string& what, uint64_t size, std::string refusal) {
  // A refusal points at the header's start, a header cut short at the place where the bytes end.
  if (hr == refused && !SourceFailed()) return Defect(hr, start, std::move(refusal));
  return ReadFailed(hr, start, what, size);
}

HRESULT VerifierReport::NameFailed(HRESULT hr, uint64_t start, const std::string& what,
                                   uint32_t length) {
  if (SourceFailed()) return ReadError();
  // The restore meets a length beyond 32-bit bytes as an allocation it cannot make; here it
  // is the stream's fault, not the machine's.
  if (hr == kHrInvalidData || (hr == kEOutOfMemory && uint64_t{length} * 2 > UINT32_MAX)) {
    // The test above widens to 64 bits because a 32-bit product would wrap: length 2147483648
    // doubles to 4294967296 and is a defect, while 2147483647 still fits and leaves the failure to
    // NoMemory.
    return Defect(hr, start,
                  FormatText("%s at byte %I64u: length %u units, more than a stream holds",
                             {what, start, length}));
  }
  if (hr == kEOutOfMemory) return NoMemory();
  // Tested before ReadFailed, which would otherwise describe a stream ending after 0 of 0 bytes.
  if (length == 0) {
    return Defect(hr, start,
                  FormatText("%s at byte %I64u: length 0, not even a NUL", {what, start}));
  }
  return ReadFailed(hr, start, what, uint64_t{length} * 2);
}

HRESULT VerifierReport::FileBytesFailed(HRESULT hr, const char16_t* name, uint64_t element,
                                        uint64_t dataStart, uint64_t size) {
  if (SourceFailed()) return ReadError();
  // Progress is counted from dataStart, so the element's header is not included: data from byte
  // 116 ending at 150 gives 34 bytes.
  const uint64_t end = Position();
  return Defect(hr, end,
                FormatText("the stream ends at byte %I64u, in the bytes of \"%ls\" (its file "
                           "element begins at byte %I64u; %I64u of its %I64u bytes are there)",
                           {end, name, element, end - dataStart, size}));
}

}  // namespace tarvex
