// The restore worker: privilege and start result, version word, engine, restore.
#pragma once

#include "platform/hresult.h"
#include "streams/provider_factory.h"

namespace tarvex {

class RestoreOutputStream;

// The body of a restore stream's worker thread; returns the final result. A stream whose
// version word no engine reads is refused with 0x8007000D and a log line naming the word.
[[nodiscard]] HRESULT RunRestoreWorker(RestoreOutputStream& stream,
                                       RestoreProviderFactory& providers);

}  // namespace tarvex
