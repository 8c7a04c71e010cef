// The log file "Tarvex.log" in the current directory, and the printf-style formatting that
// its lines (and the standard-output lines of the abort) use.
//
// Formats are the program's own printf-style texts: %d %u %x %08x %02x %c %s %.200s, %ls for
// a UTF-16 (char16_t) string, %I64u / %I64d for 64-bit values, %%. Arguments are typed, so a
// mismatch never reads the wrong bytes; a null string prints "(null)".
#pragma once

#include <cstdint>
#include <initializer_list>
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
        signed_(static_cast<int64_t>(value)),
        unsigned_(static_cast<uint64_t>(value)) {}
  FormatArg(const char* text) : kind_(Kind::kNarrow), narrow_(text) {}  // NOLINT
  FormatArg(char* text) : kind_(Kind::kNarrow), narrow_(text) {}        // NOLINT
  FormatArg(const std::string& text) : kind_(Kind::kNarrow), narrow_(text.c_str()) {}  // NOLINT
  FormatArg(const char16_t* text) : kind_(Kind::kWide), wide_(text) {}  // NOLINT
  FormatArg(char16_t* text) : kind_(Kind::kWide), wide_(text) {}        // NOLINT
  FormatArg(const std::u16string& text) : kind_(Kind::kWide), wide_(text.c_str()) {}  // NOLINT

  Kind kind() const { return kind_; }
  int64_t asSigned() const { return signed_; }
  uint64_t asUnsigned() const { return unsigned_; }
  const char* narrow() const { return narrow_; }
  const char16_t* wide() const { return wide_; }

 private:
  Kind kind_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  const char* narrow_ = nullptr;
  const char16_t* wide_ = nullptr;
};

// Formats printf-style; wide strings become UTF-8.
std::string FormatText(const char* format, std::initializer_list<FormatArg> args);

// Appends "<UTC time> - " and the text to "Tarvex.log" in the current directory. Callers
// are serialised, so lines of two threads never mix; an unopenable log drops the line.
void LogLine(std::string_view text);

template <typename... Args>
void LogMessage(const char* format, const Args&... args) {
  LogLine(FormatText(format, {FormatArg(args)...}));
}

}  // namespace tarvex
