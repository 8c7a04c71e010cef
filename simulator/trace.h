// The trace of calls: one line per call appended to `<SERVER>/trace.log`,
//   <LIB> p<pid> c<conversation> <Call>(<name>=<value>, ...) = 0x<result> <out>=<value> ...
// and client faults as
//   <LIB> p<pid> c<conversation> CLIENT-FAULT <kind>: <detail>
// (c- for calls outside a conversation). simulator/README.md documents the values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "simulator/os_seam.h"

namespace tarvex::sim {

// Builds one call line.
class TraceLine {
 public:
  explicit TraceLine(std::string_view call);
  TraceLine& Str(std::string_view name, const char16_t* value);  // "text" or null
  TraceLine& Str(std::string_view name, std::string_view utf8);
  TraceLine& Multi(std::string_view name, const char16_t* list);  // ["a", "b"] or null
  TraceLine& Num(std::string_view name, uint64_t value);
  TraceLine& Signed(std::string_view name, int64_t value);
  TraceLine& Hex(std::string_view name, uint64_t value);
  TraceLine& Ptr(std::string_view name, const void* value);       // a handle or address
  // A value the library formats itself (lists of its own shape), strings in it by TraceQuote.
  TraceLine& Raw(std::string_view name, std::string_view formatted);
  // Closes the argument list with the result; outs may follow.
  TraceLine& Result(int32_t result);
  const std::string& text() const { return text_; }
  // The line as written: closed with ")" when no result was given.
  std::string Finished() const { return closed_ ? text_ : text_ + ")"; }

 private:
  void Separator();
  std::string text_;
  bool first_ = true;
  bool closed_ = false;
};

// The kinds of client fault.
namespace client_fault {
inline constexpr std::string_view kEndedContext = "call on an ended context";
inline constexpr std::string_view kUnknownContext = "call on an unknown context";
inline constexpr std::string_view kDoubleFree = "double free";
inline constexpr std::string_view kForeignFree = "free of a foreign pointer";
inline constexpr std::string_view kWrongFree = "free through the wrong function";
inline constexpr std::string_view kFileStillOpen = "file still open";
inline constexpr std::string_view kNotFreed = "not freed at unload";
inline constexpr std::string_view kBadArgument = "bad argument";
}  // namespace client_fault

// The trace of one conversation: the file stays open until it is closed or destroyed.
// Thread-safe; each line is one append.
class Trace {
 public:
  Trace(const std::filesystem::path& serverDirectory, std::string library, uint64_t conversation);
  void Call(const TraceLine& line);
  void ClientFault(std::string_view kind, std::string_view detail);
  void Close();

 private:
  void Write(const std::string& body);
  std::filesystem::path file_;
  std::string prefix_;
  std::mutex mutex_;
  std::unique_ptr<os::AppendFile> out_;
};

// One line outside any conversation (the file is opened and closed for it).
void TraceCall(const std::filesystem::path& serverDirectory, std::string_view library,
               const TraceLine& line);
void TraceClientFault(const std::filesystem::path& serverDirectory, std::string_view library,
                      uint64_t conversation, std::string_view kind, std::string_view detail);

// A text quoted as the trace quotes strings.
std::string TraceQuote(std::string_view utf8);

inline constexpr const char* kTraceFileName = "trace.log";

}  // namespace tarvex::sim
