#include "platform/win32/messages.h"

#include <new>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_os.h"

namespace tarvex {

namespace win32os {

static_assert(kSystemMessageFlags == (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK));
static_assert(kModuleMessageFlags == (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK));
static_assert(kMessageLanguage == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));

std::optional<std::string> FormatMessageText(DWORD flags, HMODULE source, uint32_t code) {
  ScopedLocalMemory message;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the buffer's address.
  const DWORD length = ::FormatMessageA(flags, source, code, kMessageLanguage,
                                        reinterpret_cast<LPSTR>(message.Receive()), 0, nullptr);
  if (length == 0 || !message.valid()) return std::nullopt;
  try {
    return std::string(message.get(), length);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace win32os

std::optional<std::string> Win32Os::SystemMessage(uint32_t code) {
  return win32os::FormatMessageText(win32os::kSystemMessageFlags, nullptr, code);
}

}  // namespace tarvex
