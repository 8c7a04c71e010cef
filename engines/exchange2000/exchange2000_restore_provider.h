// Restores one Exchange 2000 storage group from a stream of the Exchange 2000 layout onto
// the stream's server, through ESEBCLI2.DLL or, where the library leaves the write to the
// program, straight through the server's administrative share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/exchange2000_layout.h"
#include "platform/byte_stream.h"
#include "platform/client_library.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/restore_provider.h"

namespace tarvex {

class Exchange2000RestoreProvider final : public RestoreProvider {
 public:
  Exchange2000RestoreProvider(RestoreOutputStream& stream, Os& os);
  ~Exchange2000RestoreProvider() override;

  [[nodiscard]] HRESULT Restore() override;

 private:
  struct DatabaseEntry {
    exchange2000::DatabaseHeader header;
    WideBuffer name;
    WideBuffer sourceFiles;
    char16_t* destinations = nullptr;  // the library's until the restore is closed
  };
  // What one restore holds; released on every path.
  struct RestoreState;

  // The restore's steps and then its clean-up.
  [[nodiscard]] HRESULT RestoreStorageGroup();
  [[nodiscard]] HRESULT RestoreSteps(RestoreState& state);
  [[nodiscard]] HRESULT ReadDatabaseRecords(RestoreState& state, uint32_t count);
  [[nodiscard]] HRESULT RestoreDatabase(DatabaseEntry& database, uint8_t* data);
  [[nodiscard]] HRESULT RestoreLogs(RestoreState& state, uint8_t* data);
  // One file element of the stream into `path`.
  [[nodiscard]] HRESULT RestoreFile(const char16_t* path, uint8_t* data);
  [[nodiscard]] HRESULT WriteThroughLibrary(void* file, uint64_t size, uint8_t* data);
  [[nodiscard]] HRESULT WriteToFile(File& file, uint64_t size, uint8_t* data);

  Os& os_;
  EseBackupClient client_;
  void* context_ = nullptr;
};

}  // namespace tarvex
