#include "simulator/trace.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "simulator/text.h"

namespace tarvex::sim {

namespace {

void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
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

std::string Prefix(std::string_view library, uint64_t conversation) {
  std::string prefix(library);
  prefix += " p" + std::to_string(os::ProcessId());
  prefix += conversation ? " c" + std::to_string(conversation) : std::string(" c-");
  prefix.push_back(' ');
  return prefix;
}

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
  text_ += std::to_string(value);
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
  char digits[24];
  std::snprintf(digits, sizeof digits, "=0x%llX", static_cast<unsigned long long>(value));
  text_ += digits;
  return *this;
}

TraceLine& TraceLine::Ptr(std::string_view name, const void* value) {
  Separator();
  text_ += name;
  if (!value) {
    text_ += "=null";
    return *this;
  }
  // Spelled out: %p differs between C runtimes (msvcrt prints no 0x).
  char digits[24];
  std::snprintf(digits, sizeof digits, "=0x%" PRIxPTR, reinterpret_cast<uintptr_t>(value));
  text_ += digits;
  return *this;
}

TraceLine& TraceLine::Raw(std::string_view name, std::string_view formatted) {
  Separator();
  text_ += name;
  text_.push_back('=');
  text_ += formatted;
  return *this;
}

TraceLine& TraceLine::Result(int32_t result) {
  char digits[24];
  std::snprintf(digits, sizeof digits, ") = 0x%08X", static_cast<uint32_t>(result));
  text_ += digits;
  closed_ = true;
  first_ = false;
  return *this;
}

Trace::Trace(const std::filesystem::path& serverDirectory, std::string library,
             uint64_t conversation)
    : file_(serverDirectory / kTraceFileName),
      prefix_(Prefix(library, conversation)),
      out_(os::AppendFile::Open(file_)) {}

void Trace::Write(const std::string& body) {
  std::string line;
  line.reserve(prefix_.size() + body.size() + 1);
  line += prefix_;
  line += body;
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_) {
    (void)out_->Append(line);
  } else {
    // Closed: a line after the end (a client fault on an ended conversation) still lands.
    AppendOnce(file_.parent_path(), line);
  }
}

void Trace::Call(const TraceLine& line) {
  Write(line.Finished());
}

void Trace::ClientFault(std::string_view kind, std::string_view detail) {
  std::string body = "CLIENT-FAULT ";
  body += kind;
  body += ": ";
  body += detail;
  Write(body);
}

void Trace::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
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
