// The native object behind ExchangeVirtualFileOutputStream: the Java side writes a backup
// stream into the pipe; the worker reads its version word and lets the provider of the
// matching engine consume the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/pipe_stream.h"
#include "streams/provider_factory.h"

namespace tarvex {

class RestoreOutputStream final : public PipeStream, public ByteSource {
 public:
  // `providers` outlives the stream.
  RestoreOutputStream(Os& os, RestoreProviderFactory& providers);
  ~RestoreOutputStream() override;

  // Copies the server name, then starts the worker: the start result.
  [[nodiscard]] HRESULT Open(std::u16string_view serverName);

  // Client side: one write of all `count` bytes; 0 bytes succeed at once and do not end
  // the data.
  [[nodiscard]] HRESULT ClientTransfer(void* buffer, uint32_t count,
                                       uint32_t* transferred) override;
  // Closes the write end (the end of the data), then joins.
  void ClientClose() override;

  // Worker side: the full read. Fills the request unless the data ends first; succeeds
  // with the bytes that were there, or gives 0x8007001E with 0 when none was left (also
  // for a request of 0 bytes).
  [[nodiscard]] HRESULT WorkerTransfer(void* buffer, uint32_t count,
                                       uint32_t* transferred) override;
  // Closes the read end: from then on the client's writes fail.
  void WorkerClose() override;

  uint32_t ChunkSize() const { return kChunkSize; }
  const char16_t* ServerName() const { return serverName_.c_str(); }

 protected:
  HRESULT Run() override;
  // The byte source's read is the full read.
  HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override;

 private:
  RestoreProviderFactory& providers_;
  std::u16string serverName_;
};

}  // namespace tarvex
