#include "format/log_file_name.h"

#include <new>

namespace tarvex {
namespace {

// Windows compares file names through its table of upper cases. These are the pairs of the
// Latin, Greek and Cyrillic letters (and the fullwidth Latin ones); a name of other scripts
// is compared as it stands.
char16_t UpperCase(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return static_cast<char16_t>(c & ~1u);
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c & 1u) != 0 ? c : static_cast<char16_t>(c - 1);
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool EqualsUpper(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (UpperCase(text[i]) != upper[i]) return false;
  }
  return true;
}

// Windows opens a device for these names whatever follows their first dot, and drops the
// spaces before it: "nul .log" is the null device too.
bool IsDeviceName(std::u16string_view name) {
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (EqualsUpper(base, device)) return true;
  }
  if (base.size() != 4) return false;
  if (!EqualsUpper(base.substr(0, 3), u"COM") && !EqualsUpper(base.substr(0, 3), u"LPT")) {
    return false;
  }
  const char16_t digit = base[3];
  // Superscript one, two and three count as digits here.
  return (digit >= u'0' && digit <= u'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = UpperCase(c);
  return folded;
}

}  // namespace

const char16_t* LogFileOwnName(const char16_t* storedPath) {
  const char16_t* name = storedPath;
  for (const char16_t* at = storedPath; *at != u'\0'; ++at) {
    if (*at == u'\\') name = at + 1;
  }
  return name;
}

std::u16string_view PlacedFileName(std::u16string_view storedName) {
  if (storedName.size() >= 2 && storedName[1] == u':') storedName.remove_prefix(2);
  const size_t separator = storedName.find_last_of(u"\\/");
  if (separator != std::u16string_view::npos) storedName.remove_prefix(separator + 1);
  return storedName;
}

bool IsAcceptableFileName(std::u16string_view name) {
  if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name) {
    if (IsControl(c) || std::u16string_view(u"\\/:<>\"|?*").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  return !IsDeviceName(name);
}

bool IsAcceptableLogFileName(const char16_t* storedPath) {
  return IsAcceptableFileName(LogFileOwnName(storedPath));
}

HRESULT FileNameSet::Add(std::u16string_view name) {
  try {
    return names_.insert(Folded(name)).second ? kSOk : kHrInvalidName;
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
}

}  // namespace tarvex
