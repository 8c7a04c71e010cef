/*
 * Reads the four-byte version word of a stream and hands the rest to the verifier of the layout it
 * names. One report object is shared along the way: it wraps the source, knows the position and
 * fills the caller's result. That result is reset before anything is read, so a caller can reuse
 * it.
 */
#include "format/stream_verifier.h"

#include <new>

#include "format/exchange2000_layout.h"
#include "format/exchange2000_verifier.h"
#include "format/exchange55_layout.h"
#include "format/exchange55_verifier.h"
#include "format/verifier_report.h"
#include "platform/log_format.h"

namespace tarvex {
namespace {

// The version word chooses the layout whose check reads on.
HRESULT Verify(VerifierReport& report, Os& os, StreamVisitor& visitor) {
  HRESULT hr = report.AllocatePiece();
  if (Failed(hr)) return hr;
  uint8_t word[4];
  const uint64_t start = report.Position();
  hr = report.Source().ReadExact(word, sizeof word);
  // No byte at all gets its own message; a stream cut after 1 to 3 bytes goes on to ReadFailed.
  if (hr == kHrReadFault && report.Position() == start && !report.SourceFailed()) {
    return report.Defect(hr, start, "the stream is empty: not even a version word");
  }
  if (Failed(hr)) return report.ReadFailed(hr, start, "the version word", sizeof word);
  const uint32_t versionWord = uint32_t{word[0]} | uint32_t{word[1]} << 8 |
                               uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
  report.SetVersionWord(versionWord);
  if (versionWord == exchange2000::kVersionWord) {
    return exchange2000::VerifyFromStreamHeader(report, visitor);
  }
  if (versionWord == exchange55::kVersionWord) {
    return exchange55::VerifyFromStreamHeader(report, os, visitor);
  }
  return report.Defect(kHrInvalidData, start,
                       FormatText("unknown version word %u (%08x): a backup begins with 2000 or 55",
                                  {versionWord, versionWord}));
}

}  // namespace

HRESULT VerifyStream(ByteSource& source, Os& os, StreamVisitor& visitor, StreamCheck* check) {
  *check = {};
  try {
    VerifierReport report(source, check);
    return Verify(report, os, visitor);
  } catch (const std::bad_alloc&) {
    // Lack of memory says nothing about the stream, so a defect noted earlier is withdrawn.
    check->defect = false;
    check->message = "out of memory";
    return kEOutOfMemory;
  }
}

}  // namespace tarvex
