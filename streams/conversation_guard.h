// The guard of one backup provider's conversation with its client library. The worker uses
// the conversation from its own thread; ShutdownExchange may end it from a Java thread at
// any moment. The guard makes the two take turns, and tells the worker when the
// conversation has been ended under it.
//
// Rules for engine code:
// - Hold a Call for exactly one library call on the conversation, never across a pipe
//   write or anything else that waits for the Java side (an abort would wait for a reader
//   that may never come):
//
//       HRESULT hr;
//       {
//         auto call = Guard().Call();
//         if (!call) return kConversationEnded;
//         hr = client_.HrESEBackupReadFile(context_, file, buffer, size, &read);
//       }
//       // ...write the bytes outside the guard...
//
// - End holds an Ending for its whole sequence; after it no Call is granted again.
// - Never call End, or anything that takes the ActiveBackups lock, while holding a Call:
//   the guard is not recursive, and ShutdownExchange takes the ActiveBackups lock first.
#pragma once

#include <mutex>
#include <utility>

#include "platform/hresult.h"

namespace tarvex {

// What a worker's Prepare or Backup returns once its conversation was ended from outside
// (E_ABORT).
inline constexpr HRESULT kConversationEnded = MakeHResult(0x80004004);

class ConversationGuard {
 public:
  // Holds the guard while it lives.
  class [[nodiscard]] Scope {
   public:
    Scope(Scope&&) = default;
    // For a Call: the conversation may be used. For an Ending: this is the first End.
    explicit operator bool() const { return open_; }

   private:
    friend class ConversationGuard;
    Scope(std::unique_lock<std::mutex> lock, bool open) : lock_(std::move(lock)), open_(open) {}
    std::unique_lock<std::mutex> lock_;
    bool open_;
  };

  ConversationGuard() = default;
  ConversationGuard(const ConversationGuard&) = delete;
  ConversationGuard& operator=(const ConversationGuard&) = delete;

  // One library call; false (the guard is still held until the Scope goes) once the
  // conversation has been ended.
  Scope Call() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool open = !ended_;
    return Scope(std::move(lock), open);
  }

  // The whole of an End: from now on the conversation counts as ended.
  Scope Ending() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool first = !ended_;
    ended_ = true;
    return Scope(std::move(lock), first);
  }

  // Whether some End has run (or is running). Not while holding a Scope.
  [[nodiscard]] bool Ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  bool ended_ = false;
};

}  // namespace tarvex
