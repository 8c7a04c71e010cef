#include "streams/pipe_stream.h"

#include <new>
#include <string>

#include "platform/error_text.h"
#include "platform/log.h"

namespace tarvex {

PipeStream::PipeStream(Os& os) : os_(os) {}

PipeStream::~PipeStream() {
  // Normally the derived destructor has joined already; this only covers a stream whose
  // worker never started or a derived class that forgot.
  PipeStream::ClientClose();
}

HRESULT PipeStream::Start() {
  std::unique_ptr<PipeEnd> readEnd;
  std::unique_ptr<PipeEnd> writeEnd;
  Win32Error error = os_.CreatePipe(kPipeSizeHint, &readEnd, &writeEnd);
  if (error != win32::kSuccess) return HResultFromWin32(error);
  {
    // A close from another thread may already be shutting the ends.
    std::lock_guard<std::mutex> lock(endsMutex_);
    readEnd_ = std::move(readEnd);
    writeEnd_ = std::move(writeEnd);
  }

  // Suspended, so that the worker cannot signal before the event exists.
  error = os_.CreateSuspendedThread(&PipeStream::WorkerEntry, this, &workerThread_);
  if (error != win32::kSuccess) {
    workerThread_.reset();
    return HResultFromWin32(error);
  }

  // Without an event nobody could wait for the worker: release it unresumed, so that it
  // never runs, and report why.
  error = os_.CreateAutoResetEvent(&startEvent_);
  if (error == win32::kSuccess) error = workerThread_->Resume();
  if (error != win32::kSuccess) {
    workerThread_.reset();
    return HResultFromWin32(error);
  }

  // In slices, so that a worker whose Set failed, having stored its start result all the
  // same, cannot leave the open waiting for ever.
  for (;;) {
    error = startEvent_->WaitFor(kStartWaitSlice);
    if (error == win32::kSuccess) break;
    // A failed wait leaves the worker running; the close that follows drives it to its end.
    if (error != win32::kWaitTimeout) return HResultFromWin32(error);
    if (signalled_.load(std::memory_order_acquire)) break;
  }
  return startResult_;
}

void PipeStream::SignalStarted(HRESULT startResult) {
  startResult_ = startResult;
  signalled_.store(true, std::memory_order_release);
  (void)startEvent_->Set();
}

void PipeStream::Interrupt() {
  ShutEnd(readEnd_);
  ShutEnd(writeEnd_);
}

void PipeStream::CloseEnd(std::unique_ptr<PipeEnd>& end) {
  std::unique_ptr<PipeEnd> closing;
  {
    std::lock_guard<std::mutex> lock(endsMutex_);
    closing = std::move(end);
  }
}

void PipeStream::ShutEnd(const std::unique_ptr<PipeEnd>& end) {
  std::lock_guard<std::mutex> lock(endsMutex_);
  if (end) end->Shut();
}

void PipeStream::ClientClose() {
  if (!workerThread_) return;
  // A thread whose join fails may still run: keep its handle, so nothing it uses goes.
  if (workerThread_->Join() != win32::kSuccess) return;
  workerThread_.reset();
  if (Failed(result_)) {
    try {
      LogMessage("%s\n", ErrorText(os_, result_));
    } catch (const std::bad_alloc&) {
      // The result is still reported; only its log line is lost.
    }
  }
}

void PipeStream::WorkerEntry(void* argument) {
  auto* stream = static_cast<PipeStream*>(argument);
  HRESULT hr = kSOk;
  try {
    hr = stream->Run();
  } catch (const std::bad_alloc&) {
    hr = kEOutOfMemory;
  } catch (...) {
    hr = kEFail;
  }
  // The client waits for the start signal: it comes on every path.
  if (!stream->signalled_) stream->SignalStarted(hr);
  stream->result_ = hr;
  stream->WorkerClose();
  std::lock_guard<std::mutex> lock(stream->endedMutex_);
  stream->workerEnded_ = true;
  stream->endedChanged_.notify_all();
}

bool PipeStream::AwaitWorkerEnd(std::chrono::milliseconds limit) {
  if (!workerThread_) return true;
  std::unique_lock<std::mutex> lock(endedMutex_);
  return endedChanged_.wait_for(lock, limit, [this] { return workerEnded_; });
}

HRESULT WriteToPipe(PipeEnd* end, const void* buffer, uint32_t count, uint32_t* transferred) {
  *transferred = 0;
  if (count == 0) return kSOk;
  if (!end) return HResultFromWin32(win32::kInvalidHandle);
  Win32Error error = end->Write(buffer, count, transferred);
  if (error != win32::kSuccess) return HResultFromWin32(error);
  return kSOk;
}

}  // namespace tarvex
