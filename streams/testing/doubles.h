// Test doubles for the stream tests: an Os that records standard output and can shorten
// pipe writes, and scripted providers with factories that record what happens.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "platform/fault_injecting_os.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "streams/active_backups.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"
#include "streams/provider_factory.h"
#include "streams/restore_output_stream.h"
#include "streams/restore_provider.h"

namespace tarvex::testing {

// The fault-injecting OS over the real one, recording what goes to standard output and,
// when asked, making every pipe write move fewer bytes than requested.
class TestOs : public FaultInjectingOs {
 public:
  TestOs() : FaultInjectingOs(Os::Default()) {}

  void WriteStandardOutput(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    output_.emplace_back(text);
  }
  std::vector<std::string> Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

  // Pipe ends made from now on: a write of n > `bytes` bytes moves n - `bytes`.
  void ShortenWritesBy(uint32_t bytes) { shortenBy_ = bytes; }

  Win32Error CreatePipe(uint32_t sizeHint, std::unique_ptr<PipeEnd>* readEnd,
                        std::unique_ptr<PipeEnd>* writeEnd) override {
    Win32Error error = FaultInjectingOs::CreatePipe(sizeHint, readEnd, writeEnd);
    if (error == win32::kSuccess && shortenBy_ != 0) {
      *writeEnd = std::make_unique<ShortWriteEnd>(std::move(*writeEnd), shortenBy_);
    }
    return error;
  }

 private:
  class ShortWriteEnd : public PipeEnd {
   public:
    ShortWriteEnd(std::unique_ptr<PipeEnd> base, uint32_t shortenBy)
        : base_(std::move(base)), shortenBy_(shortenBy) {}
    Win32Error Read(void* buffer, uint32_t count, uint32_t* read) override {
      return base_->Read(buffer, count, read);
    }
    Win32Error Write(const void* buffer, uint32_t count, uint32_t* written) override {
      return base_->Write(buffer, count > shortenBy_ ? count - shortenBy_ : count, written);
    }
    void Shut() override { base_->Shut(); }

   private:
    std::unique_ptr<PipeEnd> base_;
    uint32_t shortenBy_;
  };

  std::mutex mutex_;
  std::vector<std::string> output_;
  uint32_t shortenBy_ = 0;
};

// What the providers and factories did, in order ("create 55", "prepare 55", ...).
class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  size_t CountOf(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& e : events_) n += e == event ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class ScriptedBackupProvider;

// What one engine's provider does; unset steps succeed without doing anything.
struct BackupScript {
  uint32_t version = 2000;
  std::function<HRESULT(ScriptedBackupProvider&)> prepare;
  std::function<HRESULT(ScriptedBackupProvider&)> backup;
};

class ScriptedBackupProvider : public BackupProvider {
 public:
  ScriptedBackupProvider(BackupInputStream& stream, const BackupScript& script, std::string name,
                         EventLog& events)
      : BackupProvider(stream), script_(script), name_(std::move(name)), events_(events) {
    events_.Add("create " + name_);
  }
  ~ScriptedBackupProvider() override {
    (void)End(false);
    events_.Add("destroy " + name_);
  }

  HRESULT Prepare() override {
    events_.Add("prepare " + name_);
    return script_.prepare ? script_.prepare(*this) : kSOk;
  }
  HRESULT Backup() override {
    events_.Add("backup " + name_);
    HRESULT hr = script_.backup ? script_.backup(*this) : kSOk;
    // As the real providers do: the whole stream is written, the client decides.
    if (Succeeded(hr)) hr = stream().AwaitCommit();
    HRESULT end = End(Succeeded(hr));
    return Failed(hr) ? hr : end;
  }
  HRESULT End(bool success) override {
    auto ending = Guard().Ending();
    if (ending) {
      events_.Add(std::string("end ") + name_ + (success ? " true" : " false"));
      std::lock_guard<std::mutex> lock(endedMutex_);
      ended_ = true;
      endedChanged_.notify_all();
    }
    return kSOk;
  }
  uint32_t Version() const override { return script_.version; }

  ConversationGuard& guard() { return Guard(); }
  EventLog& events() { return events_; }
  // For scripts: waits until some End has run.
  void WaitUntilEnded() {
    std::unique_lock<std::mutex> lock(endedMutex_);
    endedChanged_.wait(lock, [this] { return ended_; });
  }
  // For scripts: waits until the stream has been aborted from outside.
  void WaitUntilAborted() {
    while (!Guard().Aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  BackupScript script_;
  std::string name_;
  EventLog& events_;
  std::mutex endedMutex_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
};

// Exchange 5.5 first, in the real engines' order; by default it serves nothing, as for an
// Exchange 2000 component.
class ScriptedBackupProviders : public BackupProviderFactory {
 public:
  ScriptedBackupProviders() {
    exchange55.version = 55;
    exchange55.prepare = [](ScriptedBackupProvider&) { return kNotServedByExchange55; };
  }

  std::unique_ptr<BackupProvider> Create(unsigned attempt, BackupInputStream& stream) override {
    if (attempt == 0) return Create(stream, exchange55, "55");
    if (attempt == 1) return Create(stream, exchange2000, "2000");
    return nullptr;
  }
  bool TryNext(unsigned attempt, HRESULT prepared) const override {
    return attempt == 0 && prepared == kNotServedByExchange55;
  }

  BackupScript exchange55;
  BackupScript exchange2000;
  EventLog events;
  bool outOfMemory = false;  // every creation fails for lack of memory

 private:
  std::unique_ptr<BackupProvider> Create(BackupInputStream& stream, const BackupScript& script,
                                         const char* name) {
    events.Add(std::string("make ") + name + " with " +
               std::to_string(ActiveBackups::Instance().Count()) + " active");
    if (outOfMemory) return nullptr;
    return std::make_unique<ScriptedBackupProvider>(stream, script, name, events);
  }
};

class ScriptedRestoreProvider : public RestoreProvider {
 public:
  ScriptedRestoreProvider(RestoreOutputStream& stream,
                          std::function<HRESULT(ScriptedRestoreProvider&)> restore)
      : RestoreProvider(stream), restore_(std::move(restore)) {}
  HRESULT Restore() override { return restore_ ? restore_(*this) : kSOk; }

 private:
  std::function<HRESULT(ScriptedRestoreProvider&)> restore_;
};

// Serves the words 55 and 2000 with `restore`; records every word it is asked for.
class ScriptedRestoreProviders : public RestoreProviderFactory {
 public:
  std::unique_ptr<RestoreProvider> Create(uint32_t versionWord,
                                          RestoreOutputStream& stream) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      words_.push_back(versionWord);
    }
    if (throwOutOfMemory) throw std::bad_alloc();
    if (versionWord != 55 && versionWord != 2000) return nullptr;
    return std::make_unique<ScriptedRestoreProvider>(stream, restore);
  }
  std::vector<uint32_t> Words() {
    std::lock_guard<std::mutex> lock(mutex_);
    return words_;
  }

  std::function<HRESULT(ScriptedRestoreProvider&)> restore;
  bool throwOutOfMemory = false;

 private:
  std::mutex mutex_;
  std::vector<uint32_t> words_;
};

// What a close logs for a failed final result whose text is the system's: ErrorText's own
// line, then the result's. Call it after reading the log, since ErrorText logs again.
inline std::vector<std::string> CloseLogLines(Os& os, HRESULT result) {
  const std::string text = ErrorText(os, result);
  // Wine's system table lacks some texts that Windows has (E_ABORT's): no kernel line then.
  if (!os.SystemMessage(static_cast<uint32_t>(result)).has_value()) return {text};
  return {FormatText("[KERNEL ERROR] Message: %s, Code: %08x", {text, result}), text};
}

// Whether `hr` is what a pipe write gets once the read end has gone: ERROR_NO_DATA, or on
// Windows ERROR_BROKEN_PIPE for a write that was already waiting when the read end closed.
inline bool IsClosedReaderFailure(HRESULT hr) {
#if defined(_WIN32)
  if (hr == HResultFromWin32(win32::kBrokenPipe)) return true;
#endif
  return hr == HResultFromWin32(win32::kNoData);
}

// Appends `more` to `lines`.
inline std::vector<std::string> Then(std::vector<std::string> lines,
                                     const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Reads a backup stream to its end from the client side.
inline HRESULT ReadToEnd(BackupInputStream& stream, std::string* bytes) {
  char buffer[4096];
  for (;;) {
    uint32_t read = 0;
    HRESULT hr = stream.ClientTransfer(buffer, sizeof buffer, &read);
    if (Failed(hr)) return hr;
    if (read == 0) return kSOk;
    bytes->append(buffer, read);
  }
}

// Writes all of `bytes` from the client side of a restore stream.
inline HRESULT WriteAll(RestoreOutputStream& stream, const std::string& bytes) {
  std::string copy = bytes;
  uint32_t written = 0;
  return stream.ClientTransfer(copy.data(), static_cast<uint32_t>(copy.size()), &written);
}

}  // namespace tarvex::testing
