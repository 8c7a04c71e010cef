// What the loops hold only once a mend still on its way has landed: each is one line to flip.
// While a value is false, the cases that break its invariant are counted as "pending" in the
// report instead of failing the test (or, where they would hang it, counted without being
// run); set to true, they count and fail like any other case.
#pragma once

namespace tarvex::faultloops {

// A close from another thread ends a read or write blocked on the pipe within a second.
inline constexpr bool kCloseEndsABlockedTransfer = false;
// ShutdownExchange returns without waiting for library calls in flight.
inline constexpr bool kShutdownWaitsForNoCall = false;

// Found by the vendor loops, beside the commit point: once the logs are truncated, the
// stream is the only copy of them, yet a failure of ending the conversation after that
// (HrESEBackupInstanceEnd/HrESEBackupEnd, HrBackupEnd) still fails the close, so the Java
// side discards the one backup that holds those logs. Sound: the truncation commits the
// backup; a later failure of the conversation's end is logged and the close succeeds.
inline constexpr bool kEndAfterTruncationSucceeds = false;

// Found by the OS loops: PipeStream::SignalStarted ignores a failed Set of the start event
// and Start waits for that event without end, so an open whose event cannot be set never
// returns. Sound: the client's wait also ends when the worker does (a wait on the event or
// the thread), or the worker ends the stream's pipe so that the client learns of it. While
// false, the loops count these runs as pending instead of running them.
inline constexpr bool kStartSurvivesAFailedEventSet = false;

}  // namespace tarvex::faultloops
