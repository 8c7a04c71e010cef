/*
 * Formats calls and client faults as lines and appends them to the trace file in a server's
 * directory. A TraceLine collects the text of one call: arguments first, then Result, then fields
 * that follow the result. A Trace puts its prefix in front and writes under its mutex: Call and
 * ClientFault at once, DataCall in batches, with held lines going out ahead of later ones so their
 * order stays. TraceCall and TraceClientFault open the file for a single line and need no Trace.
 */
#include "simulator/trace.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "simulator/text.h"

namespace tarvex::sim {

namespace {

// "0x" and the hex digits of `value`, at least `digits` of them: the trace's own formatting,
// far cheaper than snprintf on the lines of data calls.
void AppendHex(std::string* out, uint64_t value, bool upper, int digits) {
  // 16 hex digits hold any 64-bit value; to_chars writes no NUL, so the length comes from `end`.
  char text[16];
  auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  int length = static_cast<int>(end - text);
  *out += "0x";
  if (length < digits) out->append(static_cast<size_t>(digits - length), '0');
  for (char* c = text; c != end; ++c) {
    // to_chars gives lower-case letters, so upper case is made here.
    out->push_back(upper && *c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
  }
}

void AppendDecimal(std::string* out, uint64_t value) {
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out->append(text, end);
}

// Escapes quotes and control characters, so a line break inside a value can't split a trace line.
// Backslashes stay single, which keeps Windows paths readable.
void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
    // Where char is signed, the bytes of UTF-8 text from 0x80 up would be negative and count as
    // control characters below.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') {
      *out += "\\\"";
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      *out += escape;
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Gives for example "LIB p1234 c7 "; conversation 0 means none and is written "c-".
std::string Prefix(std::string_view library, uint64_t conversation) {
  std::string prefix(library);
  prefix += " p" + std::to_string(os::ProcessId());
  prefix += conversation ? " c" + std::to_string(conversation) : std::string(" c-");
  prefix.push_back(' ');
  return prefix;
}

// Failures are ignored here: a trace that can't be written doesn't disturb the traced call.
void AppendOnce(const std::filesystem::path& serverDirectory, const std::string& line) {
  auto out = os::AppendFile::Open(serverDirectory / kTraceFileName);
  if (out) (void)out->Append(line);
}

}  // namespace

TraceLine::TraceLine(std::string_view call) {
  text_.reserve(160);
  text_ += call;
  text_.push_back('(');
}

// Comes before every field: nothing for the first, a comma between arguments, a space after the
// result, as in "Call(a=1, b=2) = 0x00000000 c=3".
void TraceLine::Separator() {
  if (closed_) {
    text_.push_back(' ');
  } else if (!first_) {
    text_ += ", ";
  }
  first_ = false;
}

TraceLine& TraceLine::Str(std::string_view name, const char16_t* value) {
  Separator();
  text_ += name;
  text_.push_back('=');
  // Null is written without quotes, which tells it from the string "null".
  if (value) {
    AppendQuoted(&text_, ToUtf8(std::u16string_view(value)));
  } else {
    text_ += "null";
  }
  return *this;
}

TraceLine& TraceLine::Str(std::string_view name, std::string_view utf8) {
  Separator();
  text_ += name;
  text_.push_back('=');
  AppendQuoted(&text_, utf8);
  return *this;
}

// A null list is written as null, an empty one as [].
TraceLine& TraceLine::Multi(std::string_view name, const char16_t* list) {
  Separator();
  text_ += name;
  text_.push_back('=');
  if (!list) {
    text_ += "null";
    return *this;
  }
  text_.push_back('[');
  bool first = true;
  for (const auto& entry : SplitMultiString(list)) {
    if (!first) text_ += ", ";
    first = false;
    AppendQuoted(&text_, ToUtf8(entry));
  }
  text_.push_back(']');
  return *this;
}

TraceLine& TraceLine::Num(std::string_view name, uint64_t value) {
  Separator();
  text_ += name;
  text_.push_back('=');
  AppendDecimal(&text_, value);
  return *this;
}

TraceLine& TraceLine::Signed(std::string_view name, int64_t value) {
  Separator();
  text_ += name;
  text_.push_back('=');
  text_ += std::to_string(value);
  return *this;
}

TraceLine& TraceLine::Hex(std::string_view name, uint64_t value) {
  Separator();
  text_ += name;
  text_.push_back('=');
  AppendHex(&text_, value, true, 1);
  return *this;
}

TraceLine& TraceLine::Ptr(std::string_view name, const void* value) {
  Separator();
  text_ += name;
  if (!value) {
    text_ += "=null";
    return *this;
  }
  // Spelled out, the same on every C runtime: 0x and lowercase digits.
  text_.push_back('=');
  AppendHex(&text_, reinterpret_cast<uintptr_t>(value), false, 1);
  return *this;
}

// Adds the text as it is; quoting, if wanted, is up to the caller.
TraceLine& TraceLine::Raw(std::string_view name, std::string_view formatted) {
  Separator();
  text_ += name;
  text_.push_back('=');
  text_ += formatted;
  return *this;
}

TraceLine& TraceLine::Result(int32_t result) {
  text_ += ") = ";
  // The cast to 32 bits unsigned comes first: widened directly, a negative result would be
  // sign-extended to 16 digits, 0xFFFFFFFFC7FF0FA5 instead of 0xC7FF0FA5.
  AppendHex(&text_, static_cast<uint32_t>(result), true, 8);
  closed_ = true;
  first_ = false;
  return *this;
}

// Members are initialized in the order of their declaration, so file_ has to be declared before
// out_, which opens it.
Trace::Trace(const std::filesystem::path& serverDirectory, std::string library,
             uint64_t conversation)
    : file_(serverDirectory / kTraceFileName),
      prefix_(Prefix(library, conversation)),
      out_(os::AppendFile::Open(file_)) {}

Trace::~Trace() {
  std::lock_guard<std::mutex> lock(mutex_);
  Flush();
}

// The caller holds mutex_. `tail` closes the parenthesis of a line that has no result.
void Trace::Add(std::string_view body, std::string_view tail) {
  if (held_.empty()) held_.reserve(kHeldBytes + 512);
  held_ += prefix_;
  held_ += body;
  held_ += tail;
  held_.push_back('\n');
}

// The caller holds mutex_. The held lines are dropped afterwards even if the append failed.
void Trace::Flush() {
  if (held_.empty()) return;
  if (out_) {
    (void)out_->Append(held_);
  } else {
    // Closed: a line after the end (a client fault on an ended conversation) still lands.
    AppendOnce(file_.parent_path(), held_);
  }
  held_.clear();
}

void Trace::Call(const TraceLine& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  Add(line.text(), line.closed() ? "" : ")");
  Flush();
}

// Holds lines back to save a write for each data call. No timer runs: the age is looked at when
// the next data call arrives, and otherwise the lines wait for Call, ClientFault, Close or the
// destructor.
void Trace::DataCall(const TraceLine& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Has to be read before Add fills held_; the time limit counts from the oldest held line.
  const bool first = held_.empty();
  Add(line.text(), line.closed() ? "" : ")");
  auto now = std::chrono::steady_clock::now();
  if (first) heldSince_ = now;
  if (!out_ || held_.size() >= kHeldBytes || now - heldSince_ >= kHeldTime) Flush();
}

void Trace::ClientFault(std::string_view kind, std::string_view detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ += prefix_;
  held_ += "CLIENT-FAULT ";
  held_ += kind;
  held_ += ": ";
  held_ += detail;
  held_.push_back('\n');
  Flush();
}

// Flushes before the file is let go, as Flush would otherwise open it again by its path. A
// repeated Close finds nothing held and does nothing.
void Trace::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  Flush();
  out_.reset();
}

std::string TraceQuote(std::string_view utf8) {
  std::string quoted;
  AppendQuoted(&quoted, utf8);
  return quoted;
}

void TraceCall(const std::filesystem::path& serverDirectory, std::string_view library,
               const TraceLine& line) {
  AppendOnce(serverDirectory, Prefix(library, 0) + line.Finished() + "\n");
}

void TraceClientFault(const std::filesystem::path& serverDirectory, std::string_view library,
                      uint64_t conversation, std::string_view kind, std::string_view detail) {
  AppendOnce(serverDirectory, Prefix(library, conversation) + "CLIENT-FAULT " + std::string(kind) +
                                  ": " + std::string(detail) + "\n");
}

}  // namespace tarvex::sim
