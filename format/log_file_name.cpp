#include "format/log_file_name.h"

#include <string_view>

namespace tarvex {

const char16_t* LogFileOwnName(const char16_t* storedPath) {
  const char16_t* name = storedPath;
  for (const char16_t* at = storedPath; *at != u'\0'; ++at) {
    if (*at == u'\\') name = at + 1;
  }
  return name;
}

bool IsAcceptableLogFileName(const char16_t* storedPath) {
  const std::u16string_view own(LogFileOwnName(storedPath));
  if (own.empty() || own == u"." || own == u"..") return false;
  return own.find_first_of(u"/:") == std::u16string_view::npos;
}

}  // namespace tarvex
