// One-line texts for HRESULTs: "Error: (%08x) %.200s" from the system's table or a client
// library's, else "Unknown Error". Texts are returned as owned strings, so concurrent
// callers never see each other's text.
#pragma once

#include <string>

#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

// The whole chain: system table ("[KERNEL ERROR]" line), then ESEBCLI2.DLL's table
// ("[EXCHANGE2000 ERROR]"), then EDBBCLI.DLL's ("[EXCHANGE55 ERROR]"), then "Unknown Error".
std::string ErrorText(Os& os, HRESULT code);

// The "Error: (%08x) %.200s" text for a message.
std::string FormatErrorText(HRESULT code, const std::string& message);

}  // namespace tarvex
