#include "streams/restore_output_stream.h"

#include <new>

#include "streams/restore_worker.h"

namespace tarvex {

RestoreOutputStream::RestoreOutputStream(Os& os, RestoreProviderFactory& providers)
    : PipeStream(os), providers_(providers) {}

RestoreOutputStream::~RestoreOutputStream() {
  // The worker reads the server name: it is driven to its end before the name goes.
  if (HasUnjoinedWorker()) RestoreOutputStream::ClientClose();
}

HRESULT RestoreOutputStream::Open(std::u16string_view serverName) {
  try {
    serverName_.assign(serverName);
  } catch (const std::bad_alloc&) {
    return kEOutOfMemory;
  }
  return Start();
}

HRESULT RestoreOutputStream::ClientTransfer(void* buffer, uint32_t count, uint32_t* transferred) {
  return WriteToPipe(writeEnd_.get(), buffer, count, transferred);
}

void RestoreOutputStream::ClientClose() {
  CloseEnd(writeEnd_);
  PipeStream::ClientClose();
}

HRESULT RestoreOutputStream::WorkerTransfer(void* buffer, uint32_t count, uint32_t* transferred) {
  *transferred = 0;
  if (!readEnd_) return HResultFromWin32(win32::kInvalidHandle);
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (*transferred < count) {
    uint32_t read = 0;
    Win32Error error = readEnd_->Read(bytes + *transferred, count - *transferred, &read);
    if (error == win32::kBrokenPipe) break;  // the client has closed: the end of the data
    if (error != win32::kSuccess) return HResultFromWin32(error);
    if (read == 0) break;
    *transferred += read;
  }
  return *transferred != 0 ? kSOk : kHrReadFault;
}

void RestoreOutputStream::WorkerClose() { CloseEnd(readEnd_); }

HRESULT RestoreOutputStream::FullRead(void* buffer, uint32_t count, uint32_t* read) {
  return WorkerTransfer(buffer, count, read);
}

HRESULT RestoreOutputStream::Run() { return RunRestoreWorker(*this, providers_); }

}  // namespace tarvex
