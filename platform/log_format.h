// The printf-style formatting of the log's lines (and of the standard-output lines of the
// abort).
//
// Formats are the program's own printf-style texts: %d %u %x %08x %02x %c %s %.200s, %ls for
// a UTF-16 (char16_t) string, %I64u / %I64d for 64-bit values, %%. Arguments are typed, so a
// mismatch never reads the wrong bytes; a null string prints "(null)".
//
// An integer is taken at its own type's width (%x of an int32_t -1 is ffffffff); l, ll, z
// and the like change nothing, I64 widens to 64 bits, h and hh narrow. A string conversion
// prints either string kind; a conversion whose argument is missing or of the other class
// (a number for %s, a string for %d) prints nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvex {

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kNarrow, kWide };

  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  FormatArg(T value)  // NOLINT(google-explicit-constructor)
      : kind_(std::is_signed_v<T> ? Kind::kSigned : Kind::kUnsigned),
        bits_(static_cast<int>(sizeof(T) * 8)),
        signed_(static_cast<int64_t>(value)),
        unsigned_(static_cast<uint64_t>(value)) {}
  FormatArg(const char* text) : kind_(Kind::kNarrow), narrow_(text) {}                 // NOLINT
  FormatArg(char* text) : kind_(Kind::kNarrow), narrow_(text) {}                       // NOLINT
  FormatArg(const std::string& text) : kind_(Kind::kNarrow), narrow_(text.c_str()) {}  // NOLINT
  FormatArg(const char16_t* text) : kind_(Kind::kWide), wide_(text) {}                 // NOLINT
  FormatArg(char16_t* text) : kind_(Kind::kWide), wide_(text) {}                       // NOLINT
  FormatArg(const std::u16string& text) : kind_(Kind::kWide), wide_(text.c_str()) {}   // NOLINT

  Kind kind() const { return kind_; }
  // The integer's own width in bits (8, 16, 32 or 64); 0 for a string.
  int bits() const { return bits_; }
  int64_t asSigned() const { return signed_; }
  uint64_t asUnsigned() const { return unsigned_; }
  const char* narrow() const { return narrow_; }
  const char16_t* wide() const { return wide_; }

 private:
  Kind kind_;
  int bits_ = 0;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  const char* narrow_ = nullptr;
  const char16_t* wide_ = nullptr;
};

// A text that may be missing, as a string argument: a missing one prints "(null)".
inline const char* TextOrNull(const std::optional<std::string>& text) {
  return text.has_value() ? text->c_str() : nullptr;
}

// Formats printf-style; wide strings become UTF-8.
std::string FormatText(const char* format, std::initializer_list<FormatArg> args);

// FormatText for a log line. The wide strings are the names that came from Java or from a
// stream (servers, components, databases, files, logs): their control characters are
// written escaped, as \r, \n, \t or \xhh, so that no name can end a line or forge one. The
// format's own text and the narrow strings (the error texts) stay as they are.
std::string FormatLogText(const char* format, std::initializer_list<FormatArg> args);

}  // namespace tarvex
