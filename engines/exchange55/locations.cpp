/*
 * Finds the first path listed for a code; the result points into the caller's list and lives as
 * long.
 */
#include "engines/exchange55/locations.h"

namespace tarvex::exchange55 {

const char16_t* FindLocation(const char16_t* locations, uint16_t code) {
  const char16_t* found = nullptr;
  ForEachLocation(locations, [&](uint16_t entryCode, const char16_t* path) {
    if (found == nullptr && entryCode == code) found = path;
  });
  return found;
}

}  // namespace tarvex::exchange55
