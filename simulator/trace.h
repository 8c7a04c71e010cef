// The trace of calls: one line per call appended to `<SERVER>/trace.log`,
//   <LIB> p<pid> c<conversation> <Call>(<name>=<value>, ...) = 0x<result> <out>=<value> ...
// and client faults as
//   <LIB> p<pid> c<conversation> CLIENT-FAULT <kind>: <detail>
// (c- for calls outside a conversation). simulator/README.md documents the values.
#pragma once

#include <chrono>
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
  TraceLine& Ptr(std::string_view name, const void* value);  // a handle or address
  // A value the library formats itself (lists of its own shape), strings in it by TraceQuote.
  TraceLine& Raw(std::string_view name, std::string_view formatted);
  // Closes the argument list with the result; outs may follow.
  TraceLine& Result(int32_t result);
  const std::string& text() const { return text_; }
  bool closed() const { return closed_; }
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
// Thread-safe. Lines reach the file in the order of their calls, each whole.
//
// A data call (a read or write of file bytes) comes by the thousand, so the line of one that
// succeeded is held in memory: held lines go to the file in one append with the next line of
// any other kind, once kHeldBytes have gathered, at the next data call after kHeldTime, and
// when the trace is closed or destroyed. Every other line is in the file when Call or
// ClientFault returns.
class Trace {
 public:
  static constexpr size_t kHeldBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kHeldTime{100};

  Trace(const std::filesystem::path& serverDirectory, std::string library, uint64_t conversation);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void Call(const TraceLine& line);
  // The line of a data call that succeeded (it may be held).
  void DataCall(const TraceLine& line);
  void ClientFault(std::string_view kind, std::string_view detail);
  void Close();

 private:
  void Add(std::string_view body, std::string_view tail);  // under mutex_
  void Flush();                                            // under mutex_
  std::filesystem::path file_;
  std::string prefix_;
  std::mutex mutex_;
  std::unique_ptr<os::AppendFile> out_;
  std::string held_;  // whole lines not yet written
  std::chrono::steady_clock::time_point heldSince_;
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
