// Small text helpers of the simulator: case folding as Windows names compare, UTF-16
// multi-strings, hexadecimal codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::sim {

// Lower-case ASCII letters; other bytes stay (names of simulated servers are ASCII).
std::string FoldCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// UTF-8 <-> UTF-16 (the path rules' conversions).
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
// A possibly null UTF-16 string as UTF-8 (null gives none).
std::optional<std::string> ToUtf8(const char16_t* text);

// The entries of a UTF-16 multi-string (each NUL-terminated, the list ended by an empty one).
std::vector<std::u16string> SplitMultiString(const char16_t* list);
// Builds a multi-string: every entry with its NUL, then the closing NUL.
std::u16string JoinMultiString(const std::vector<std::u16string>& entries);

// "0xC7FF0FA5" for a code; parses "0x..." or decimal into 32 bits.
std::string HexCode(uint32_t code);
std::optional<uint32_t> ParseCode(std::string_view text);

// A drive path's letter ('D' for "D:\x"), or 0 when the path has none.
char DriveLetter(std::string_view path);

}  // namespace tarvex::sim
