// What both vendor client libraries share: the calling convention, the export macro of the
// stand-ins, and the message-table lookup that the POSIX stand-ins export.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TARVEX_VENDOR_CALL __stdcall
#else
#define TARVEX_VENDOR_CALL
#endif

#if defined(_WIN32)
#define TARVEX_VENDOR_EXPORT __declspec(dllexport)
#else
#define TARVEX_VENDOR_EXPORT __attribute__((visibility("default")))
#endif

// Vendor functions return a plain 32-bit status word.
using VendorHResult = int32_t;

#if !defined(_WIN32)
extern "C" {
// A POSIX stand-in library's message table: the text for a code, or null.
TARVEX_VENDOR_EXPORT const char* MessageTableLookup(uint32_t code);
}
using MessageTableLookupFn = const char* (*)(uint32_t code);
#endif
