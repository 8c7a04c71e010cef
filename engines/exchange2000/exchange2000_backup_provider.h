// Backs up one storage group of an Exchange 2000 server through ESEBCLI2.DLL and writes it
// as the Exchange 2000 layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client_library.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/vendor_lists.h"
#include "streams/backup_provider.h"

namespace tarvex {

class Exchange2000BackupProvider final : public BackupProvider {
 public:
  Exchange2000BackupProvider(BackupInputStream& stream, Os& os);
  ~Exchange2000BackupProvider() override;

  [[nodiscard]] HRESULT Backup() override;
  [[nodiscard]] HRESULT Prepare() override;
  [[nodiscard]] HRESULT End(bool success) override;
  [[nodiscard]] uint32_t Version() const override { return 2000; }

 private:
  // What Backup needs of the chosen instance, copied once Setup has succeeded: Backup then
  // never depends on the library's instance array, which End frees.
  struct DatabaseCopy {
    std::u16string name;
    std::array<uint8_t, 16> guid{};
    std::u16string fileList;  // every terminator included
  };
  struct InstanceCopy {
    std::u16string name;
    std::vector<DatabaseCopy> databases;
  };

  // Runs one library call on the conversation under its guard; kConversationEnded once
  // the conversation has been ended.
  template <typename LibraryCall>
  [[nodiscard]] HRESULT OnConversation(LibraryCall&& call);

  // The walk over the instance records: logs each, picks the last one named `wanted`.
  // Prepare's steps up to the first failure, which Prepare then ends the conversation on.
  [[nodiscard]] HRESULT OpenConversation();
  [[nodiscard]] HRESULT ChooseInstance(const std::u16string& wanted, bool* found);
  // Copies the chosen record as it stands; under the guard.
  [[nodiscard]] HRESULT CopyChosenInstance();

  // Everything up to the truncation of the logs; *truncated once they are truncated.
  [[nodiscard]] HRESULT BackupStorageGroup(bool* truncated);
  [[nodiscard]] HRESULT BackupLogs();
  // One file element: header and exactly the announced bytes.
  [[nodiscard]] HRESULT BackupFile(const char16_t* path);
  [[nodiscard]] HRESULT CopyFileBytes(const char16_t* path, void* file, uint64_t size);

  EseBackupClient client_;
  // The conversation: touched only under the guard.
  void* context_ = nullptr;
  ScopedEseInstanceList instances_{EseInstanceListTraits{{}, &client_}};
  uint32_t chosenIndex_ = 0;
  uint64_t chosenId_ = 0;
  // The worker's own, from Setup on.
  InstanceCopy chosen_;
};

}  // namespace tarvex
