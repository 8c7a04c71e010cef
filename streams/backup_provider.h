// A backup provider drives one backup conversation for one stream; each engine has its own.
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "streams/conversation_guard.h"

namespace tarvex {

class BackupInputStream;

class BackupProvider {
 public:
  BackupProvider(const BackupProvider&) = delete;
  BackupProvider& operator=(const BackupProvider&) = delete;
  // A derived destructor ends a conversation that is still open, as End(false) would, and
  // releases its client library. The worker has taken the provider out of ActiveBackups
  // before destruction begins, so no abort can reach a half-destroyed provider.
  virtual ~BackupProvider();

  // Writes everything after the version word, then ends the conversation through End
  // (success exactly when nothing failed); returns its own failure, else End's result.
  [[nodiscard]] virtual HRESULT Backup() = 0;
  // Opens the conversation for the stream's component on its server. Its result is the
  // start result, or an answer that sends the backup on to the next engine (the factory's
  // TryNext says which).
  [[nodiscard]] virtual HRESULT Prepare() = 0;
  // Finishes (true) or aborts (false) the conversation and releases it; once it is closed,
  // does nothing and returns 0. Only on the worker: an abort from outside raises the
  // stream's flag and leaves the End to the worker. Hold Guard().Ending() for the whole
  // sequence.
  [[nodiscard]] virtual HRESULT End(bool success) = 0;
  // The version word of the engine's layout, which the restore's factory reads back.
  [[nodiscard]] virtual uint32_t Version() const = 0;

  // The four bytes of Version, least significant first: a short write gives 0x80070027.
  [[nodiscard]] HRESULT WriteVersionWord();

  BackupInputStream& stream() const { return stream_; }

 protected:
  explicit BackupProvider(BackupInputStream& stream);

  // The conversation's state between the worker and an abort (see conversation_guard.h).
  ConversationGuard& Guard() { return guard_; }

 private:
  friend class ActiveBackups;

  BackupInputStream& stream_;
  ConversationGuard guard_;
  // Membership of ActiveBackups, under its lock.
  BackupProvider* activePrevious_ = nullptr;
  BackupProvider* activeNext_ = nullptr;
  bool active_ = false;
};

}  // namespace tarvex
