#include "engines/exchange2000/restore_targets.h"

#include <new>
#include <string_view>

namespace tarvex::exchange2000 {
namespace {

std::u16string_view View(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// "\\" server "\" letter "$" rest tail, refused past the path buffer.
HRESULT Compose(const char16_t* server, char16_t driveLetter, const char16_t* rest,
                const char16_t* tail, std::u16string* target) {
  try {
    target->clear();
    target->append(u"\\\\");
    target->append(View(server));
    target->push_back(u'\\');
    target->push_back(driveLetter);
    target->push_back(u'$');
    target->append(View(rest));
    target->append(View(tail));
  } catch (const std::bad_alloc&) {
    target->clear();
    return kEOutOfMemory;
  }
  return target->size() + 1 <= kPathBufferUnits ? kSOk : kHrFilenameExcedRange;
}

}  // namespace

const char16_t* LogFileTail(const char16_t* storedPath) {
  const char16_t* tail = storedPath;
  for (const char16_t* at = storedPath; *at != u'\0'; ++at) {
    if (*at == u'\\') tail = at;
  }
  return tail;
}

bool HasDriveLetter(const char16_t* path) {
  return path != nullptr && path[0] != u'\0' && path[1] == u':';
}

HRESULT FormatAdministrativeSharePath(const char16_t* server, const char16_t* drivePath,
                                      std::u16string* target) {
  return Compose(server, drivePath[0], drivePath + 2, nullptr, target);
}

HRESULT FormatLogTarget(const char16_t* server, const char16_t* logPath,
                        const char16_t* storedLogPath, std::u16string* target) {
  return Compose(server, logPath[0], logPath + 2, LogFileTail(storedLogPath), target);
}

}  // namespace tarvex::exchange2000
