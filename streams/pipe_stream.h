// The common base of the native stream objects: one anonymous pipe between the Java
// caller's thread (the client side) and one worker thread, and the start signal by which the
// worker reports, before the client's open returns, whether its conversation could start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

class PipeStream {
 public:
  static constexpr uint32_t kPipeSizeHint = 131072;
  // The piece of file bytes that the Exchange 5.5 engine reads and writes in one transfer.
  static constexpr uint32_t kChunkSize = 65536;
  // Milliseconds: how late at most an open learns a start whose event could not be set.
  static constexpr uint32_t kStartWaitSlice = 100;

  PipeStream(const PipeStream&) = delete;
  PipeStream& operator=(const PipeStream&) = delete;
  // Joins a worker that was never joined, then closes what is still open. A derived class
  // must do its own ClientClose first in its destructor, before it releases anything its
  // worker reads.
  virtual ~PipeStream();

  // The client side's transfer: a read from the pipe (backup) or a write into it (restore).
  [[nodiscard]] virtual HRESULT ClientTransfer(void* buffer, uint32_t count,
                                               uint32_t* transferred) = 0;
  // The client side's end of the stream. The base joins the worker (at most once) and logs
  // a failed final result; a derived class first closes the pipe end the client uses.
  virtual void ClientClose();
  // The worker's transfer, in the other direction.
  [[nodiscard]] virtual HRESULT WorkerTransfer(void* buffer, uint32_t count,
                                               uint32_t* transferred) = 0;
  // The worker closes its own pipe end.
  virtual void WorkerClose() = 0;

  // Any thread, never waits: ends the stream as an aborted one. Both pipe ends are shut, so
  // a client transfer blocked on the pipe (a close from another thread is waiting for it)
  // and the worker's transfers end at once; the client still calls ClientClose.
  virtual void Interrupt();

  // Starts the worker and waits for its start result. Called once, by the derived Open.
  [[nodiscard]] HRESULT Start();
  // Worker side: stores the start result and wakes the client. Exactly once, before any
  // other use of the pipe; the thread entry calls it for a Run that returned without.
  void SignalStarted(HRESULT startResult);
  // Whether the worker has ended (or none runs), waiting at most `limit` for it; the
  // worker still needs ClientClose to be joined.
  [[nodiscard]] bool AwaitWorkerEnd(std::chrono::milliseconds limit);
  // The worker's final result, once ClientClose has joined it (0 if no worker ran).
  [[nodiscard]] HRESULT Result() const { return result_; }

  Os& os() const { return os_; }

 protected:
  explicit PipeStream(Os& os);

  // The worker body, on the worker thread; what it returns becomes the final result.
  [[nodiscard]] virtual HRESULT Run() = 0;

  // True while a started worker has not been joined.
  bool HasUnjoinedWorker() const { return workerThread_ != nullptr; }

  // Pipe ends: each is used and closed by one side only (see the derived classes), which
  // reads its pointer freely. Another thread only shuts an end, under endsMutex_; the side
  // that owns it closes it through CloseEnd, so an end is never destroyed under a Shut.
  void CloseEnd(std::unique_ptr<PipeEnd>& end);
  void ShutEnd(const std::unique_ptr<PipeEnd>& end);
  std::unique_ptr<PipeEnd> readEnd_;
  std::unique_ptr<PipeEnd> writeEnd_;

 private:
  static void WorkerEntry(void* argument);

  Os& os_;
  std::mutex endsMutex_;
  std::unique_ptr<Event> startEvent_;
  std::unique_ptr<Thread> workerThread_;
  // Written by the worker before it signals the start event, read by the client after the
  // wait. Kept apart from the final result, which a fast worker may already be storing.
  HRESULT startResult_ = kSOk;
  // Written by the worker before its thread ends, read by the client after the join.
  HRESULT result_ = kSOk;
  // Raised by the worker once startResult_ is stored: what a client's slice of the start
  // wait looks at when the event stays unsignalled.
  std::atomic<bool> signalled_{false};
  std::mutex endedMutex_;
  std::condition_variable endedChanged_;
  bool workerEnded_ = false;
};

// Writes all `count` bytes into `end`, blocking while the pipe is full. A request of 0 bytes
// succeeds at once and puts nothing into the pipe, so a reader never takes it for the end.
[[nodiscard]] HRESULT WriteToPipe(PipeEnd* end, const void* buffer, uint32_t count,
                                  uint32_t* transferred);

}  // namespace tarvex
