// The two components that the Exchange 5.5 engine serves, in this order, as the multi-string
// that the component listing hands out (88 bytes with every terminator).
#pragma once

namespace tarvex::exchange55 {

inline constexpr char16_t kMdbComponentName[] = u"Exchange MDB Database";
inline constexpr char16_t kDsComponentName[] = u"Exchange DS Database";

// The literal's own NUL closes the multi-string.
inline constexpr char16_t kComponentNames[] = u"Exchange MDB Database\0Exchange DS Database\0";
static_assert(sizeof kComponentNames == 88, "two names, their NULs and the closing empty string");

}  // namespace tarvex::exchange55
