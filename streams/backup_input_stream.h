// The native object behind ExchangeVirtualFileInputStream: its worker runs one backup and
// writes the backup stream into the pipe; the Java side reads it out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/pipe_stream.h"
#include "streams/provider_factory.h"

namespace tarvex {

class BackupInputStream final : public PipeStream, public ByteSink {
 public:
  // `providers` outlives the stream.
  BackupInputStream(Os& os, BackupProviderFactory& providers);
  ~BackupInputStream() override;

  // Keeps the flags and copies of both strings (embedded NULs and all), then starts the
  // worker: the start result.
  [[nodiscard]] HRESULT Open(bool logsOnly, bool keepLogs, std::u16string_view serverName,
                             std::u16string_view componentName);

  // Client side: one read of what the pipe holds, at most `count` bytes; 0 bytes with
  // success is the end of the stream.
  [[nodiscard]] HRESULT ClientTransfer(void* buffer, uint32_t count,
                                       uint32_t* transferred) override;
  // Tells a worker waiting in AwaitCommit to commit when a read has seen the end of the
  // stream, else to abort; then closes the read end (a worker still writing then fails)
  // and joins.
  void ClientClose() override;
  // Aborts the backup and also shuts the client's end.
  void Interrupt() override;

  // Worker side: one write of all `count` bytes.
  [[nodiscard]] HRESULT WorkerTransfer(void* buffer, uint32_t count,
                                       uint32_t* transferred) override;
  void WorkerClose() override;
  // WorkerTransfer, and a success that moved other than `count` bytes gives 0x8007001D.
  [[nodiscard]] HRESULT WriteExact(const void* buffer, uint32_t count) override;

  // Worker side, once the last byte is in the pipe: closes the write end, so that the
  // client's reads come to the end, and waits for the client. kSOk when the client has read
  // to the end and then closed: only then may the logs be truncated and the conversation
  // end as successful. kConversationEnded (0x80004004) for any other end: a close before
  // the end, an abort.
  [[nodiscard]] HRESULT AwaitCommit();

  // Any thread, never waits: the abort of ShutdownExchange. The worker's next library call
  // is refused (the providers' guards read the flag), a pipe write of its fails at once,
  // and AwaitCommit returns kConversationEnded. The client's end stays readable.
  void Abort();
  const std::atomic<bool>& AbortFlag() const { return aborted_; }

  uint32_t ChunkSize() const { return kChunkSize; }
  bool LogsOnly() const { return logsOnly_; }
  bool KeepLogs() const { return keepLogs_; }
  const char16_t* ServerName() const { return serverName_.c_str(); }
  // Read by ShutdownExchange under the ActiveBackups lock; changed only through
  // CutComponentName.
  const char16_t* ComponentName() const { return componentName_.c_str(); }

  // Worker side, for an engine whose component names are "<service>|<instance>": cuts the
  // component name at its first "|" (from then on it is the service part alone) and hands
  // out the text after the bar. 0x80004005 when there is no "|" (nothing changes),
  // 0x8007000E without memory. Takes the ActiveBackups lock: never while holding a
  // provider's guard.
  [[nodiscard]] HRESULT CutComponentName(std::u16string* instanceName);

 protected:
  HRESULT Run() override;

 private:
  BackupProviderFactory& providers_;
  enum class Decision { kPending, kCommit, kAbort };
  // The first decision counts; wakes AwaitCommit.
  void Decide(Decision decision);
  // A failed pipe write of an aborted stream reports the abort.
  HRESULT WriteResult(HRESULT hr) const;

  std::atomic<bool> aborted_{false};
  std::mutex decisionMutex_;
  std::condition_variable decided_;
  Decision decision_ = Decision::kPending;
  // Client side: a read has found the end of the stream.
  bool readToEnd_ = false;
  bool logsOnly_ = false;
  bool keepLogs_ = false;
  std::u16string serverName_;
  std::u16string componentName_;
};

}  // namespace tarvex
