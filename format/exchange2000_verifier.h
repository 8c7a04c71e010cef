// The offline check of the Exchange 2000 layout, in the restore's order: the storage group,
// its database records, each database file, the log list with the names a restore would
// place, each log file, and nothing after it.
#pragma once

#include "format/stream_verifier.h"
#include "format/verifier_report.h"
#include "platform/hresult.h"

namespace tarvex::exchange2000 {

// Checks the stream from its stream header on, its version word having been read; the
// result and the report are VerifyStream's.
[[nodiscard]] HRESULT VerifyFromStreamHeader(VerifierReport& report, StreamVisitor& visitor);

}  // namespace tarvex::exchange2000
