// Measuring the UTF-16 strings and multi-strings that the layouts store: their stored
// lengths count every terminator, including the empty string that ends a multi-string.
#pragma once

#include <cstdint>

namespace tarvex {

// Units of a string with its NUL; a null string counts as the empty one (1). 64-bit, so
// that a length beyond what a layout can hold is seen as such, never wrapped.
uint64_t StringUnits(const char16_t* string);

// Units of a multi-string with each string's NUL and the closing empty string; a null
// multi-string counts as the empty one (1).
uint64_t MultiStringUnits(const char16_t* multiString);

// Number of strings before the closing empty one; none for null.
uint32_t MultiStringCount(const char16_t* multiString);

// The string after `entry` in its multi-string; the closing empty string when `entry` was
// the last one.
const char16_t* NextMultiStringEntry(const char16_t* entry);

}  // namespace tarvex
