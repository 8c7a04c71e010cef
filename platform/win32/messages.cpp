#include "platform/win32/messages.h"

#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex::win32 {

static_assert(kSystemMessageFlags ==
              (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK));
static_assert(kModuleMessageFlags ==
              (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK));
static_assert(kMessageLanguage == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));

std::optional<std::string> FormatMessageText(DWORD flags, HMODULE source, uint32_t code) {
  ScopedLocalMemory message;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the buffer's address.
  const DWORD length = ::FormatMessageA(flags, source, code, kMessageLanguage,
                                        reinterpret_cast<LPSTR>(message.Receive()), 0, nullptr);
  if (length == 0 || !message.valid()) return std::nullopt;
  try {
    return AnsiToUtf8(std::string_view(message.get(), length));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Message texts go into the log beside UTF-8 names and on to Java, which takes UTF-8: the
// "ANSI" text of a localised system would otherwise make an invalid Java string.
std::string AnsiToUtf8(std::string_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return std::string(text);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), units);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(text);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::optional<std::string> Win32Os::SystemMessage(uint32_t code) {
  return FormatMessageText(kSystemMessageFlags, nullptr, code);
}

}  // namespace tarvex::win32
