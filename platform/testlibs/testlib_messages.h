// The message texts of the test client libraries, shared by the libraries and their tests.
#pragma once

#include <cstdint>

namespace tarvex::testlib {

// Known to ESEBCLI2.DLL only.
inline constexpr uint32_t kEseCode = 0xC7FF0001u;
inline constexpr const char kEseText[] = "The test backup library has no backup in progress.";
// Known to ESEBCLI2.DLL only; longer than the 200 characters an error text keeps.
inline constexpr uint32_t kEseLongCode = 0xC7FF0002u;
inline constexpr const char kEseLongText[] =
    "The test backup library met a condition that it describes at great length, so that the "
    "error text keeps only its first two hundred characters: everything from here onwards is "
    "cut off and never reaches the log or the Java side.";

// Known to EDBBCLI.DLL only.
inline constexpr uint32_t kEdbCode = 0xC7FE0001u;
inline constexpr const char kEdbText[] =
    "The test Exchange 5.5 library does not serve this component.";

}  // namespace tarvex::testlib
