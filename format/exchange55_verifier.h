// The offline check of the Exchange 5.5 layout, in the restore's order: the component, each
// database file, the log header, each log file, and nothing after it. The names a restore
// would place in its log directory must each name a file of their own there.
#pragma once

#include "format/stream_verifier.h"
#include "format/verifier_report.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex::exchange55 {

// Checks the stream from its stream header on, its version word having been read; the
// result and the report are VerifyStream's. `os` gives the error texts of the readers'
// log lines.
[[nodiscard]] HRESULT VerifyFromStreamHeader(VerifierReport& report, Os& os,
                                             StreamVisitor& visitor);

}  // namespace tarvex::exchange55
