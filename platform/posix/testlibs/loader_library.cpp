// A tiny library for the loader tests: one function and a message table.
#include <cstdint>

#include "platform/vendor_common.h"

extern "C" {

TARVEX_VENDOR_EXPORT int TarvexPosixTestAnswer() { return 42; }

TARVEX_VENDOR_EXPORT const char* MessageTableLookup(uint32_t code) {
  switch (code) {
    case 0xC7FF0001u: return "First line of the test library's text\r\nand its second line\r\n";
    case 0xC7FF0002u: return "Plain text";
    default: return nullptr;
  }
}

}  // extern "C"
