// A library's message table: the texts of the codes it returns, reached through its export
// MessageTableLookup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex::sim {

struct MessageEntry {
  uint32_t code;
  const char* text;
};

template <size_t N>
const char* LookupMessage(const MessageEntry (&table)[N], uint32_t code) {
  for (const auto& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace tarvex::sim
