// What the loops hold only once a mend still on its way has landed: each is one line to flip.
// While a value is false, the cases that break its invariant are counted as "pending" in the
// report instead of failing the test (or, where they would hang it, counted without being
// run); set to true, they count and fail like any other case.
#pragma once

namespace tarvex::faultloops {

// A close from another thread ends a read or write blocked on the pipe within a second.
inline constexpr bool kCloseEndsABlockedTransfer = true;
// ShutdownExchange returns without waiting for library calls in flight.
inline constexpr bool kShutdownWaitsForNoCall = true;

// Found by the vendor loops, beside the commit point: once the logs are truncated, the
// stream is the only copy of them, so a failure of ending the conversation after that
// (HrESEBackupInstanceEnd/HrESEBackupEnd, HrBackupEnd) must not fail the close and make
// the Java side discard the one backup that holds those logs: the truncation commits the
// backup; the later failure is logged and the close succeeds.
inline constexpr bool kEndAfterTruncationSucceeds = true;

// Found by the OS loops: an open whose start event could not be set waited for it without
// end. Start now waits in slices that also look at the worker's flag of a stored start
// result, so such an open returns that result. While false, the loops count these runs as
// pending instead of running them.
inline constexpr bool kStartSurvivesAFailedEventSet = true;

}  // namespace tarvex::faultloops
