/*
 * Expands a printf-style format over typed arguments. Format walks the text once: it copies
 * literal runs, parses each conversion into a Spec and takes the arguments in order through one
 * ArgReader, those for '*' included. The emitters build a prefix and a body and leave the
 * alignment to EmitField. The two public functions differ only in whether control characters in
 * wide strings are escaped.
 */
#include "platform/log_format.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/unicode_text.h"

namespace tarvex {
namespace {

struct Spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;  // -1: none
  int bits = 0;        // 0: the argument's own width
  bool wide = false;   // %ls, %lc, %S, %C
};

class ArgReader {
 public:
  ArgReader(const FormatArg* begin, const FormatArg* end) : next_(begin), end_(end) {}
  // Gives null once the arguments run out, and again on every later call.
  const FormatArg* Next() { return next_ == end_ ? nullptr : next_++; }

 private:
  const FormatArg* next_;
  const FormatArg* end_;
};

// False for null too, so one test covers both a missing argument and a string.
bool IsInteger(const FormatArg* arg) {
  return arg != nullptr &&
         (arg->kind() == FormatArg::Kind::kSigned || arg->kind() == FormatArg::Kind::kUnsigned);
}

// The argument's bits at `bits` width, zero-extended.
uint64_t UnsignedAt(const FormatArg& arg, int bits) {
  // A negative argument is stored sign-extended to 64 bits; the mask cuts it back, so an int32_t
  // -1 prints as ffffffff. A width of 64 is kept out of the shift, which would be undefined.
  uint64_t value = arg.asUnsigned();
  return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

// The argument's bits at `bits` width, sign-extended.
int64_t SignedAt(const FormatArg& arg, int bits) {
  uint64_t value = UnsignedAt(arg, bits);
  // 65535 at 16 bits has bit 15 set, so the bits above are filled and %hd prints -1. `bits` must
  // be at least 1 here.
  if (bits < 64 && (value & (uint64_t{1} << (bits - 1))) != 0) value |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(value);
}

void Pad(std::string* out, int count, char fill) {
  if (count > 0) out->append(static_cast<size_t>(count), fill);
}

// Places `body` (with `prefix` such as a sign or 0x before any zero padding) in the field.
void EmitField(const Spec& spec, std::string_view prefix, std::string_view body, bool zeroPad,
               std::string* out) {
  // Lengths are counted in bytes, so a two-byte UTF-8 character uses up two places of the width.
  int length = static_cast<int>(prefix.size() + body.size());
  int padding = spec.width > length ? spec.width - length : 0;
  if (spec.left) {
    out->append(prefix);
    out->append(body);
    Pad(out, padding, ' ');
  } else if (zeroPad) {
    out->append(prefix);
    Pad(out, padding, '0');
    out->append(body);
  } else {
    Pad(out, padding, ' ');
    out->append(prefix);
    out->append(body);
  }
}

void EmitInteger(const Spec& spec, char conversion, const FormatArg& arg, std::string* out) {
  // A size given in the format wins over the argument's own: %I64u of an int -1 reads all 64 bits
  // and prints 18446744073709551615.
  int bits = spec.bits != 0 ? spec.bits : arg.bits();
  if (bits <= 0 || bits > 64) bits = 64;
  std::string prefix;
  uint64_t magnitude;
  if (conversion == 'd' || conversion == 'i') {
    int64_t value = SignedAt(arg, bits);
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and -value would
    // overflow.
    magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value)
                          : static_cast<uint64_t>(value);
    if (value < 0) {
      prefix = "-";
    } else if (spec.plus) {
      prefix = "+";
    } else if (spec.space) {
      prefix = " ";
    }
  } else {
    magnitude = UnsignedAt(arg, bits);
  }

  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  if (conversion == 'x' || conversion == 'X') base = 16;
  if (conversion == 'X') digits = "0123456789ABCDEF";
  if (conversion == 'o') base = 8;

  // The longest case, 64 bits in octal, takes 22 digits. They are stored lowest first and turned
  // round when copied to body.
  char buffer[64];
  int length = 0;
  for (uint64_t v = magnitude; v != 0; v /= base) buffer[length++] = digits[v % base];
  // Precision 0 with the value 0 prints no digit at all, as printf does.
  if (magnitude == 0 && spec.precision != 0) buffer[length++] = '0';
  std::string body;
  // Precision is the least number of digits: %.3d of 7 gets two zeros and prints 007.
  if (spec.precision > length) body.assign(static_cast<size_t>(spec.precision - length), '0');
  for (int i = length - 1; i >= 0; --i) body.push_back(buffer[i]);

  if (spec.alternate && magnitude != 0) {
    if (base == 16) prefix = conversion == 'X' ? "0X" : "0x";
    // A zero already put in front by the precision serves as the octal mark. front() needs a
    // non-empty body, which a magnitude other than 0 ensures.
    if (base == 8 && body.front() != '0') body.insert(body.begin(), '0');
  }
  // A precision switches the 0 flag off, as in printf: %08.3d of 7 is filled with spaces before
  // 007.
  EmitField(spec, prefix, body, spec.zero && !spec.left && spec.precision < 0, out);
}

// Cuts UTF-8 text after `limit` bytes without splitting a character, so the text stays
// valid where it goes on (a Java exception message).
std::string_view CutUtf8(std::string_view text, int limit) {
  if (limit < 0 || static_cast<size_t>(limit) >= text.size()) return text;
  // text[end] is the first byte dropped. If it is a continuation byte, the cut lies inside a
  // character and moves back: limit 2 in "a\xc3\xa9" becomes 1 and leaves "a".
  size_t end = static_cast<size_t>(limit);
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The range from 0x80 to 0x9F counts as well: it holds U+0085, the next-line character.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::u16string EscapeControls(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::u16string escaped;
  escaped.reserve(text.size());
  for (char16_t c : text) {
    if (!IsControl(c)) {
      escaped.push_back(c);
    } else if (c == u'\r') {
      escaped.append(u"\\r");
    } else if (c == u'\n') {
      escaped.append(u"\\n");
    } else if (c == u'\t') {
      escaped.append(u"\\t");
    } else {
      // Two hex digits are enough, since IsControl accepts nothing above 0x9F.
      escaped.append(u"\\x");
      escaped.push_back(static_cast<char16_t>(kHex[(c >> 4) & 0xF]));
      escaped.push_back(static_cast<char16_t>(kHex[c & 0xF]));
    }
  }
  return escaped;
}

void EmitString(const Spec& spec, const FormatArg& arg, bool escapeWide, std::string* out) {
  // Owns the bytes that `text` views after a conversion, so it has to outlive the EmitField call
  // below.
  std::string converted;
  std::string_view text;
  if (arg.kind() == FormatArg::Kind::kWide && arg.wide() != nullptr) {
    converted = escapeWide ? Utf16ToUtf8(EscapeControls(arg.wide())) : Utf16ToUtf8(arg.wide());
    text = converted;
  } else if (arg.kind() == FormatArg::Kind::kNarrow && arg.narrow() != nullptr) {
    text = arg.narrow();
  } else {
    text = "(null)";
  }
  // The cut comes after escaping and conversion, so the precision counts bytes of output, for wide
  // strings too.
  EmitField(spec, {}, CutUtf8(text, spec.precision), false, out);
}

void EmitCharacter(const Spec& spec, const FormatArg& arg, std::string* out) {
  std::string body;
  if (spec.wide) {
    char16_t unit = static_cast<char16_t>(UnsignedAt(arg, 16));
    body = Utf16ToUtf8(std::u16string_view(&unit, 1));
  } else {
    body.push_back(static_cast<char>(UnsignedAt(arg, 8)));
  }
  EmitField(spec, {}, body, false, out);
}

// Reads a '*' width or precision from the arguments, or digits from the format.
int ReadNumber(const char** p, ArgReader* args) {
  if (**p == '*') {
    ++*p;
    const FormatArg* arg = args->Next();
    if (!IsInteger(arg)) return 0;
    int64_t value = SignedAt(*arg, arg->bits());
    // Clamped while still 64 bits wide, so that a huge argument can't wrap in the cast, and the
    // later negation of a width can't overflow.
    return value > 4096 ? 4096 : value < -4096 ? -4096 : static_cast<int>(value);
  }
  int value = 0;
  while (**p >= '0' && **p <= '9') {
    // Digits past the limit are still consumed, or they would be read as the conversion: 99999
    // stops growing at 9999, and the last 9 is skipped.
    if (value < 4096) value = value * 10 + (**p - '0');  // a field wider than a page is a typo
    ++*p;
  }
  return value;
}

std::string Format(const char* format, std::initializer_list<FormatArg> list, bool escapeWide) {
  std::string out;
  if (format == nullptr) return out;
  ArgReader args(list.begin(), list.end());
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      out.append(run, static_cast<size_t>(p - run));
      continue;
    }
    // Kept so that an unknown or unfinished conversion can be copied out as written.
    const char* start = p++;
    Spec spec;
    // Flags are read before the width, so the 0 in %05d is a flag and the 5 alone is the width.
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '#') spec.alternate = true;
      else break;
    }
    spec.width = ReadNumber(&p, &args);
    // Only a '*' argument can be negative; -5 then acts as %-5d, as in printf.
    if (spec.width < 0) {
      spec.left = true;
      spec.width = -spec.width;
    }
    if (*p == '.') {
      ++p;
      // A '.' with no digits reads as precision 0, while a negative '*' counts as no precision.
      spec.precision = ReadNumber(&p, &args);
      if (spec.precision < 0) spec.precision = -1;
    }
    // Longer prefixes are tested before the shorter ones they start with: I64 before I, hh before
    // h, ll before l. Otherwise the rest of the prefix would be taken for the conversion.
    if (std::strncmp(p, "I64", 3) == 0) {
      spec.bits = 64;
      p += 3;
    } else if (std::strncmp(p, "I32", 3) == 0) {
      spec.bits = 32;
      p += 3;
    } else if (p[0] == 'h' && p[1] == 'h') {
      spec.bits = 8;
      p += 2;
    } else if (p[0] == 'h') {
      spec.bits = 16;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      p += 2;
    } else if (p[0] == 'l' || p[0] == 'w') {
      spec.wide = true;  // widens strings and characters; integers keep their own width
      ++p;
    } else if (p[0] == 'z' || p[0] == 'j' || p[0] == 't' || p[0] == 'I' || p[0] == 'L' ||
               p[0] == 'q') {
      ++p;
    }

    char conversion = *p;
    if (conversion == '\0') {
      out.append(start);  // a lone % at the end stays as written
      break;
    }
    ++p;
    switch (conversion) {
      case '%': out.push_back('%'); break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        // The argument is used up even if its class doesn't fit, so the conversions after it stay
        // in step with theirs.
        const FormatArg* arg = args.Next();
        if (IsInteger(arg)) EmitInteger(spec, conversion, *arg, &out);
        break;
      }
      case 'c':
      case 'C': {
        const FormatArg* arg = args.Next();
        if (conversion == 'C') spec.wide = true;
        if (IsInteger(arg)) EmitCharacter(spec, *arg, &out);
        break;
      }
      case 's':
      case 'S': {
        const FormatArg* arg = args.Next();
        // IsInteger is also false for null, so a missing argument needs its own test before it is
        // dereferenced.
        if (arg != nullptr && !IsInteger(arg)) EmitString(spec, *arg, escapeWide, &out);
        break;
      }
      default:
        // Not a conversion of ours: keep the text as written, take no argument.
        out.append(start, static_cast<size_t>(p - start));
        break;
    }
  }
  return out;
}

}  // namespace

std::string FormatText(const char* format, std::initializer_list<FormatArg> list) {
  return Format(format, list, false);
}

std::string FormatLogText(const char* format, std::initializer_list<FormatArg> list) {
  return Format(format, list, true);
}

}  // namespace tarvex
