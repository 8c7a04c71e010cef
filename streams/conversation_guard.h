// The state of one backup provider's conversation with its client library, as the worker
// sees it. Only the worker uses and ends the conversation; ShutdownExchange (or a close, a
// dropped stream, the library's unload) only raises the stream's abort flag, which the
// worker meets at its next library call. So an abort never waits for a call in flight, and
// nothing else waits for the abort.
//
// Rules for a provider:
// - Ask for a Call before each library call on the conversation:
//
//       HRESULT hr;
//       {
//         auto call = Guard().Call();
//         if (!call) return kConversationEnded;
//         hr = client_.HrESEBackupReadFile(context_, file, buffer, size, &read);
//       }
//
// - A call that releases what the conversation holds (a file's close) asks for a Cleanup,
//   which an abort does not refuse.
// - End holds an Ending for its whole sequence; after it no Call is granted again.
#pragma once

#include <atomic>

#include "platform/hresult.h"

namespace tarvex {

// What a worker's Prepare or Backup returns once its conversation was ended or aborted
// (E_ABORT).
inline constexpr HRESULT kConversationEnded = MakeHResult(0x80004004);

class ConversationGuard {
 public:
  class [[nodiscard]] Scope {
   public:
    Scope(Scope&&) = default;
    // For a Call: the conversation may be used. For an Ending: this is the first End.
    explicit operator bool() const { return open_; }

   private:
    friend class ConversationGuard;
    explicit Scope(bool open) : open_(open) {}
    bool open_;
  };

  // `aborted` (the stream's abort flag) outlives the guard.
  explicit ConversationGuard(const std::atomic<bool>& aborted) : aborted_(aborted) {}
  ConversationGuard(const ConversationGuard&) = delete;
  ConversationGuard& operator=(const ConversationGuard&) = delete;

  // One library call; refused once the conversation has been ended or aborted.
  Scope Call() const { return Scope(!ended_ && !aborted_.load(std::memory_order_acquire)); }
  // A call that gives back what the conversation holds (closes an open file): still made
  // after an abort, so that the worker's End finds nothing left open; refused once ended.
  Scope Cleanup() const { return Scope(!ended_); }

  // The whole of an End: from now on the conversation counts as ended.
  Scope Ending() {
    const bool first = !ended_;
    ended_ = true;
    return Scope(first);
  }

  [[nodiscard]] bool Ended() const { return ended_; }
  [[nodiscard]] bool Aborted() const { return aborted_.load(std::memory_order_acquire); }

 private:
  const std::atomic<bool>& aborted_;
  bool ended_ = false;  // the worker's alone
};

}  // namespace tarvex
