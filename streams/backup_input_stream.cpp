/*
 * Joins a client thread and a backup worker through a pipe and one shared decision. Open stores
 * the arguments and starts the worker, which writes while the client reads. ClientClose and Abort
 * each propose commit or abort, and the worker collects the outcome in AwaitCommit after its last
 * byte.
 */
#include "streams/backup_input_stream.h"

#include <new>

#include "streams/active_backups.h"
#include "streams/backup_worker.h"
#include "streams/conversation_guard.h"

namespace tarvex {

BackupInputStream::BackupInputStream(Os& os, BackupProviderFactory& providers)
    : PipeStream(os), providers_(providers) {}

BackupInputStream::~BackupInputStream() {
  // The worker reads the strings: it is driven to its end before they go.
  if (HasUnjoinedWorker()) BackupInputStream::ClientClose();
}

HRESULT BackupInputStream::Open(bool logsOnly, bool keepLogs, std::u16string_view serverName,
                                std::u16string_view componentName) {
  // All the worker reads is stored before Start, because it reads these fields without a lock.
  logsOnly_ = logsOnly;
  keepLogs_ = keepLogs;
  try {
    serverName_.assign(serverName);
    componentName_.assign(componentName);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  return Start();
}

HRESULT BackupInputStream::ClientTransfer(void* buffer, uint32_t count, uint32_t* transferred) {
  *transferred = 0;
  if (!readEnd_) return HResultFromWin32(win32::kInvalidHandle);
  Win32Error error = readEnd_->Read(buffer, count, transferred);
  // The worker has closed its end and the pipe is empty: the end of the stream.
  if (error == win32::kBrokenPipe) {
    *transferred = 0;
    readToEnd_ = true;
    return kSOk;
  }
  if (error != win32::kSuccess) return HResultFromWin32(error);
  return kSOk;
}

void BackupInputStream::ClientClose() {
  // Decided before the base class joins: a worker waiting in AwaitCommit would otherwise never
  // wake.
  Decide(readToEnd_ && !aborted_ ? Decision::kCommit : Decision::kAbort);
  CloseEnd(readEnd_);
  PipeStream::ClientClose();
}

void BackupInputStream::Interrupt() {
  Abort();
  PipeStream::Interrupt();
}

void BackupInputStream::Abort() {
  // Set before the write end is shut, so a write that fails because of it is already reported as
  // kConversationEnded.
  aborted_.store(true, std::memory_order_release);
  Decide(Decision::kAbort);
  ShutEnd(writeEnd_);
}

void BackupInputStream::Decide(Decision decision) {
  std::lock_guard<std::mutex> lock(decisionMutex_);
  // An abort followed by a close after a full read therefore stays an abort.
  if (decision_ != Decision::kPending) return;
  decision_ = decision;
  decided_.notify_all();
}

HRESULT BackupInputStream::AwaitCommit() {
  // Closed before the wait: the client sees the end only then, and each side would otherwise wait
  // for the other.
  CloseEnd(writeEnd_);
  std::unique_lock<std::mutex> lock(decisionMutex_);
  decided_.wait(lock, [this] { return decision_ != Decision::kPending; });
  return decision_ == Decision::kCommit ? kSOk : kConversationEnded;
}

HRESULT BackupInputStream::WriteResult(HRESULT hr) const {
  // A write that succeeded stays a success, even if the abort came meanwhile.
  return Failed(hr) && aborted_.load(std::memory_order_acquire) ? kConversationEnded : hr;
}

HRESULT BackupInputStream::WorkerTransfer(void* buffer, uint32_t count, uint32_t* transferred) {
  return WriteResult(WriteToPipe(writeEnd_.get(), buffer, count, transferred));
}

void BackupInputStream::WorkerClose() { CloseEnd(writeEnd_); }

HRESULT BackupInputStream::WriteExact(const void* buffer, uint32_t count) {
  uint32_t written = 0;
  HRESULT hr = WriteResult(WriteToPipe(writeEnd_.get(), buffer, count, &written));
  if (Failed(hr)) return hr;
  return written == count ? hr : kHrWriteFault;
}

HRESULT BackupInputStream::CutComponentName(std::u16string* instanceName) {
  const size_t bar = componentName_.find(u'|');
  if (bar == std::u16string::npos) return kEFail;
  try {
    // Copied before the cut, so running out of memory leaves the component name whole.
    instanceName->assign(componentName_, bar + 1);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  // Shortening never reallocates, but ShutdownExchange may be printing the name.
  ActiveBackups::Instance().Locked([&] { componentName_.resize(bar); });
  return kSOk;
}

HRESULT BackupInputStream::Run() { return RunBackupWorker(*this, providers_); }

}  // namespace tarvex
