/*
 * Splits a stored file name and answers a restore's questions about its parts. The parts are views
 * into the caller's text, which has to outlive them. The checks report a bad part as a result and
 * change nothing, so refusing the file is left to the caller.
 */
#include "engines/exchange55/stored_name.h"

#include "format/log_file_name.h"

namespace tarvex::exchange55 {
namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

// `upper` must hold no lower-case ASCII letters, because `text` alone is folded.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = AsciiUpper(c);
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

StoredNameParts SplitStoredName(std::u16string_view name) {
  StoredNameParts parts;
  if (name.size() >= 2 && name[1] == u':') {
    parts.drive = name.substr(0, 2);
    name.remove_prefix(2);
  }
  // Runs before the dot is sought, so a dot in a directory, as in d:/a/b.c/file, starts no
  // extension.
  const size_t separator = name.find_last_of(u"\\/");
  if (separator != std::u16string_view::npos) {
    parts.directory = name.substr(0, separator + 1);
    name.remove_prefix(separator + 1);
  }
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) {
    parts.fileName = name;
  } else {
    parts.fileName = name.substr(0, dot);
    parts.extension = name.substr(dot);
  }
  return parts;
}

bool IsLogFileName(const StoredNameParts& parts) {
  return parts.fileName.size() >= 3 && EqualsIgnoringCase(parts.fileName.substr(0, 3), u"EDB") &&
         EqualsIgnoringCase(parts.extension, u".LOG");
}

uint32_t ParseLogNumber(std::u16string_view fileName) {
  std::u16string_view text = fileName.size() >= 3 ? fileName.substr(3) : std::u16string_view();
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
  }
  // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
  if (at + 2 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
      HexDigit(text[at + 2]) >= 0) {
    at += 2;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size(); ++at) {
    const int digit = HexDigit(text[at]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Held to 32 bits at each step, so value * 16 + 15 stays below 2^36 however many digits
    // follow.
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  // Comes before the sign is applied, so "-100000000" gives 0xFFFFFFFF too.
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t number = static_cast<uint32_t>(value);
  // A negative number wraps: "-10" gives 0xFFFFFFF0.
  return negative ? 0u - number : number;
}

std::u16string_view BackupLogDirectoryOf(const StoredNameParts& parts) {
  std::u16string_view directory = parts.directory;
  // A trailing '/' stays: "/data/logs/" is returned as it is.
  if (!directory.empty() && directory.back() == u'\\') directory.remove_suffix(1);
  return directory;
}

HRESULT CheckPartLength(std::u16string_view part) {
  return part.size() > kMaxNamePartUnits ? kHrFilenameExcedRange : kSOk;
}

// Needs parts that come from one SplitStoredName() call: the view starts at fileName and runs on
// over the extension, which is wrong for parts of different texts.
HRESULT CheckPlacedFileName(const StoredNameParts& parts) {
  // The two parts are neighbours in the stored name.
  const std::u16string_view placed(parts.fileName.data(),
                                   parts.fileName.size() + parts.extension.size());
  return IsAcceptableFileName(placed) ? kSOk : kHrInvalidName;
}

}  // namespace tarvex::exchange55
