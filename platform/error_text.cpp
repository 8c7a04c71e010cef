#include "platform/error_text.h"

#include <optional>

#include "platform/client_library.h"
#include "platform/log.h"

namespace tarvex {

std::string FormatErrorText(HRESULT code, const std::string& message) {
  return FormatText("Error: (%08x) %.200s", {code, message});
}

std::string ErrorText(Os& os, HRESULT code) {
  try {
    std::optional<std::string> system = os.SystemMessage(static_cast<uint32_t>(code));
    if (system.has_value() && !system->empty()) {
      std::string text = FormatErrorText(code, *system);
      LogMessage("[KERNEL ERROR] Message: %s, Code: %08x\n", text, code);
      return text;
    }

    // Each library is loaded for this lookup alone; the text is copied out before it goes.
    std::optional<std::string> text;
    {
      EseBackupClient ese(os);
      if (ese.IsLoaded()) text = ese.LibraryErrorText(code, true);
      ese.Unload();
    }
    if (text.has_value()) {
      LogMessage("[EXCHANGE2000 ERROR] Message: %s, Code: %08x\n", *text, code);
      return *text;
    }
    {
      EdbBackupClient edb(os);
      if (edb.IsLoaded()) text = edb.LibraryErrorText(code, true);
      edb.Unload();
    }
    if (text.has_value()) {
      LogMessage("[EXCHANGE55 ERROR] Message: %s, Code: %08x\n", *text, code);
      return *text;
    }
  } catch (...) {
    // No memory to build a text: the caller still gets one.
  }
  return "Unknown Error";
}

}  // namespace tarvex
