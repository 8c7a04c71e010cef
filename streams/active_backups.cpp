#include "streams/active_backups.h"

#include <new>
#include <string>

#include "platform/log.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"

namespace tarvex {

ActiveBackups& ActiveBackups::Instance() {
  static ActiveBackups instance;
  return instance;
}

void ActiveBackups::Join(BackupProvider& provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (provider.active_) return;
  provider.activePrevious_ = last_;
  provider.activeNext_ = nullptr;
  if (last_) {
    last_->activeNext_ = &provider;
  } else {
    first_ = &provider;
  }
  last_ = &provider;
  provider.active_ = true;
  ++count_;
}

void ActiveBackups::Leave(BackupProvider& provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!provider.active_) return;
  if (provider.activePrevious_) {
    provider.activePrevious_->activeNext_ = provider.activeNext_;
  } else {
    first_ = provider.activeNext_;
  }
  if (provider.activeNext_) {
    provider.activeNext_->activePrevious_ = provider.activePrevious_;
  } else {
    last_ = provider.activePrevious_;
  }
  provider.activePrevious_ = nullptr;
  provider.activeNext_ = nullptr;
  provider.active_ = false;
  --count_;
}

size_t ActiveBackups::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

namespace {

// One line to standard output; a line that cannot be formatted is dropped, the abort goes on.
void PrintLine(Os& os, const char* format, FormatArg arg) {
  try {
    os.WriteStandardOutput(FormatText(format, {arg}));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void ActiveBackups::Shutdown(Os& os) {
  // The lock keeps every member alive and its stream's name stable (a provider leaves,
  // under it, before its teardown begins), and it is held only for the lines and the
  // flags: an abort waits for no library call, so no other stream waits for one here.
  std::lock_guard<std::mutex> lock(mutex_);
  PrintLine(os, "Shutting down %d\n", static_cast<int>(count_));
  for (BackupProvider* provider = first_; provider; provider = provider->activeNext_) {
    PrintLine(os, "Closing %ls\n", provider->stream().ComponentName());
    provider->stream().Abort();
  }
}

void ShutdownExchange(Os& os) { ActiveBackups::Instance().Shutdown(os); }

}  // namespace tarvex
