// Message texts through FormatMessageA, from the system's table or from a module's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"

namespace tarvex::win32 {

// No insert arguments are ever passed: without FORMAT_MESSAGE_IGNORE_INSERTS every text that
// holds one (%1) would fail to format and come back as no text at all.
// FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
// FORMAT_MESSAGE_MAX_WIDTH_MASK.
inline constexpr DWORD kSystemMessageFlags = 0x13FF;
// FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
// FORMAT_MESSAGE_MAX_WIDTH_MASK.
inline constexpr DWORD kModuleMessageFlags = 0xBFF;
// MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT).
inline constexpr DWORD kMessageLanguage = 0x400;

// The text as FormatMessageA gives it, turned from the ANSI code page into UTF-8, or none
// when it has none (length 0).
std::optional<std::string> FormatMessageText(DWORD flags, HMODULE source, uint32_t code);

// ANSI code page to UTF-8; the text as it is if it can't be converted.
std::string AnsiToUtf8(std::string_view text);

}  // namespace tarvex::win32
