// The locations list that an Exchange 5.5 server hands a restore: entries of one code unit
// (the location's code) and a NUL-terminated path, ended by an entry whose code is 0.
#pragma once

#include <cstdint>

namespace tarvex::exchange55 {

// The server's log directory, and the other path that the registration takes.
inline constexpr uint16_t kLogDirectoryCode = 130;
inline constexpr uint16_t kCheckpointCode = 131;

// Calls visit(code, path) for each entry, in list order. A null list has none.
template <typename Visit>
void ForEachLocation(const char16_t* locations, Visit&& visit) {
  if (locations == nullptr) return;
  for (const char16_t* entry = locations; *entry != 0;) {
    const char16_t* path = entry + 1;
    visit(static_cast<uint16_t>(*entry), path);
    while (*path != 0) ++path;
    entry = path + 1;
  }
}

// The path of the first entry whose code is `code` (all 16 bits), or null.
const char16_t* FindLocation(const char16_t* locations, uint16_t code);

}  // namespace tarvex::exchange55
