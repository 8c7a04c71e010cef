/*
 * Finds string ends by scanning for a NUL, so the caller's text has to be terminated.
 */
#include "format/multi_string.h"

namespace tarvex {

uint64_t StringUnits(const char16_t* string) {
  if (string == nullptr) return 1;
  uint64_t units = 0;
  while (string[units] != u'\0') ++units;
  return units + 1;
}

uint64_t MultiStringUnits(const char16_t* multiString) {
  if (multiString == nullptr) return 1;
  uint64_t units = 0;
  // Each turn adds one string and its NUL: "one", "two" gives 4, then 8, and the closing NUL makes
  // 9.
  while (multiString[units] != u'\0') {
    while (multiString[units] != u'\0') ++units;
    ++units;
  }
  return units + 1;
}

uint32_t MultiStringCount(const char16_t* multiString) {
  if (multiString == nullptr) return 0;
  uint32_t count = 0;
  for (const char16_t* entry = multiString; *entry != u'\0'; entry = NextMultiStringEntry(entry)) {
    ++count;
  }
  return count;
}

const char16_t* NextMultiStringEntry(const char16_t* entry) {
  while (*entry != u'\0') ++entry;
  return entry + 1;
}

}  // namespace tarvex
