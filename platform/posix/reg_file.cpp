#include "platform/posix/reg_file.h"

#include <optional>

#include "platform/unicode_text.h"

namespace tarvex::posix {

namespace {

constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 0x20);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 0x20);
    if (a != b) return false;
  }
  return true;
}

std::optional<std::string> DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return Utf16ToUtf8(wide);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> Utf16Bytes(std::string_view utf8, bool terminate) {
  std::u16string wide = Utf8ToUtf16(utf8);
  if (terminate) wide += u'\0';
  std::vector<uint8_t> bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

class Parser {
 public:
  Parser(RegistryImage* image, std::string* problem) : image_(image), problem_(problem) {}

  bool Run(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    size_t index = 0;
    while (index < lines.size() && Trim(lines[index]).empty()) ++index;
    if (index == lines.size()) return Fail(0, "no header");
    std::string_view header = Trim(lines[index]);
    if (header == "Windows Registry Editor Version 5.00") {
      unicode_ = true;
    } else if (header == "REGEDIT4") {
      unicode_ = false;
    } else {
      return Fail(index + 1, "not a registry export header");
    }
    for (++index; index < lines.size(); ++index) {
      const size_t lineNumber = index + 1;
      std::string_view first = Trim(lines[index]);
      if (first.empty() || first.front() == ';') continue;
      if (first.front() == '[') {
        if (!Section(first)) return Fail(lineNumber, "bad key line");
        continue;
      }
      // A value's data may go on over lines that end in a backslash. The quoting state is
      // carried from piece to piece, so a long value is scanned once, not once per line.
      std::string logical(first);
      QuoteScanner quotes;
      quotes.Scan(logical);
      while (!logical.empty() && logical.back() == '\\' && index + 1 < lines.size() &&
             !quotes.Inside()) {
        logical.pop_back();
        const std::string_view next = Trim(lines[++index]);
        logical += next;
        quotes.Scan(next);
      }
      if (!Value(logical)) return Fail(lineNumber, "bad value line");
    }
    return true;
  }

 private:
  bool Fail(size_t line, const char* what) {
    image_->clear();
    *problem_ = std::string(what) + " at line " + std::to_string(line);
    return false;
  }

  // Whether text read so far ends inside a quoted string (so a final backslash is text,
  // not a continuation). Inside a string a backslash escapes the character after it. A
  // continuation backslash is outside any string, so dropping it leaves the state as is.
  class QuoteScanner {
   public:
    void Scan(std::string_view text) {
      for (char c : text) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '"') {
          inside_ = !inside_;
        } else if (inside_ && c == '\\') {
          escaped_ = true;
        }
      }
    }
    bool Inside() const { return inside_; }

   private:
    bool inside_ = false;
    bool escaped_ = false;
  };

  bool Section(std::string_view line) {
    seenSection_ = true;
    if (line.size() < 2 || line.back() != ']') return false;
    std::string_view inner = line.substr(1, line.size() - 2);
    bool remove = false;
    if (!inner.empty() && inner.front() == '-') {
      remove = true;
      inner.remove_prefix(1);
    }
    size_t slash = inner.find('\\');
    std::string_view root = inner.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : inner.substr(slash + 1);
    static constexpr std::string_view kOtherRoots[] = {
        "HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",     "HKEY_USERS",
        "HKEY_CURRENT_CONFIG", "HKEY_PERFORMANCE_DATA", "HKEY_DYN_DATA"};
    if (FoldCase(root) != "HKEY_LOCAL_MACHINE") {
      bool known = false;
      for (std::string_view other : kOtherRoots) known = known || FoldCase(root) == other;
      current_.reset();
      return known;
    }
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    std::string path;
    size_t begin = 0;
    while (begin <= rest.size() && !rest.empty()) {
      size_t end = rest.find('\\', begin);
      if (end == std::string_view::npos) end = rest.size();
      std::string_view name = rest.substr(begin, end - begin);
      if (name.empty() || Utf8ToUtf16(name).size() > kMaxKeyNameUnits) return false;
      if (!path.empty()) path += '\\';
      path += FoldCase(name);
      if (!remove) (*image_)[path];
      begin = end + 1;
      if (end == rest.size()) break;
    }
    if (remove) {
      // Drops the key with all below it, as regedit does for [-...].
      for (auto it = image_->lower_bound(path); it != image_->end();) {
        if (it->first == path ||
            (it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
             it->first[path.size()] == '\\')) {
          it = image_->erase(it);
        } else {
          ++it;
        }
      }
      current_.reset();
      return true;
    }
    current_ = path;
    return true;
  }

  // A quoted string from `text`'s start; `text` moves past its closing quote.
  static std::optional<std::string> QuotedString(std::string_view* text) {
    if (text->empty() || text->front() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i < text->size(); ++i) {
      char c = (*text)[i];
      if (c == '"') {
        text->remove_prefix(i + 1);
        return out;
      }
      if (c == '\\' && i + 1 < text->size() && ((*text)[i + 1] == '\\' || (*text)[i + 1] == '"')) {
        out += (*text)[++i];
        continue;
      }
      out += c;  // any other backslash stands for itself
    }
    return std::nullopt;
  }

  static bool HexBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    text = Trim(text);
    while (!text.empty()) {
      size_t comma = text.find(',');
      std::string_view token = Trim(text.substr(0, comma));
      if (token.empty() || token.size() > 2) return false;
      int value = 0;
      for (char c : token) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value * 16 + digit;
      }
      bytes->push_back(static_cast<uint8_t>(value));
      if (comma == std::string_view::npos) break;
      text = Trim(text.substr(comma + 1));  // a trailing comma ends the list
    }
    return true;
  }

  bool Value(std::string_view line) {
    // A lone continuation followed by an empty line leaves nothing.
    if (!seenSection_ || line.empty()) return false;
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      std::optional<std::string> quoted = QuotedString(&line);
      if (!quoted || Utf8ToUtf16(*quoted).size() > kMaxValueNameUnits) return false;
      name = std::move(*quoted);
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return false;
    line = Trim(line.substr(1));

    RegistryValue value;
    bool remove = false;
    if (!line.empty() && line.front() == '"') {
      std::optional<std::string> text = QuotedString(&line);
      if (!text || !Trim(line).empty()) return false;
      value.type = 1;
      value.data = Utf16Bytes(*text, true);
    } else if (line == "-") {
      remove = true;
    } else if (StartsWithIgnoringCase(line, "dword:")) {
      std::string_view digits = Trim(line.substr(6));
      if (digits.empty() || digits.size() > 8) return false;
      uint32_t number = 0;
      for (char c : digits) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        number = number * 16 + static_cast<uint32_t>(digit);
      }
      value.type = 4;
      for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
    } else if (StartsWithIgnoringCase(line, "hex:")) {
      value.type = 3;
      if (!HexBytes(line.substr(4), &value.data)) return false;
    } else if (StartsWithIgnoringCase(line, "hex(")) {
      size_t close = line.find(')');
      if (close == std::string_view::npos || close == 4 || close > 12 || close + 1 >= line.size() ||
          line[close + 1] != ':') {
        return false;
      }
      uint32_t type = 0;
      for (char c : line.substr(4, close - 4)) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        type = type * 16 + static_cast<uint32_t>(digit);
      }
      value.type = type;
      if (!HexBytes(line.substr(close + 2), &value.data)) return false;
      // REGEDIT4 files hold the string types in the narrow code page.
      if (!unicode_ && (type == 1 || type == 2 || type == 7)) {
        value.data = Utf16Bytes(std::string(value.data.begin(), value.data.end()), false);
      }
    } else {
      return false;
    }
    if (!current_) return true;  // a key outside HKEY_LOCAL_MACHINE, or one just removed
    RegistryKeyValues& key = (*image_)[*current_];
    if (remove) {
      key.values.erase(FoldCase(name));
    } else {
      key.values[FoldCase(name)] = std::move(value);
    }
    return true;
  }

  RegistryImage* image_;
  std::string* problem_;
  bool unicode_ = true;
  bool seenSection_ = false;
  std::optional<std::string> current_;
};

}  // namespace

bool ParseRegistryFile(std::string_view bytes, RegistryImage* image, std::string* problem) {
  image->clear();
  std::optional<std::string> text = DecodeText(bytes);
  if (!text) {
    *problem = "odd length for a UTF-16 file";
    return false;
  }
  Parser parser(image, problem);
  return parser.Run(*text);
}

std::string FoldKeyPath(std::string_view path) {
  std::string folded;
  size_t begin = 0;
  while (begin < path.size()) {
    size_t end = path.find('\\', begin);
    if (end == std::string_view::npos) end = path.size();
    if (end > begin) {
      if (!folded.empty()) folded += '\\';
      folded += FoldCase(path.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return folded;
}

}  // namespace tarvex::posix
