// The backup provider for Exchange 5.5: one conversation with EDBBCLI.DLL for one of the two
// database components, written as the Exchange 5.5 layout behind the version word 55. Any
// other component is answered with 0xC7FE1F42, on which the worker turns to Exchange 2000.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/exchange55_layout.h"
#include "platform/client_library.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/vendor_lists.h"
#include "streams/backup_provider.h"

namespace tarvex {

class Exchange55BackupProvider final : public BackupProvider {
 public:
  // Loads and binds the library; a library that can't be had is reported by Prepare.
  Exchange55BackupProvider(BackupInputStream& stream, Os& os);
  ~Exchange55BackupProvider() override;

  [[nodiscard]] HRESULT Backup() override;
  [[nodiscard]] HRESULT Prepare() override;
  [[nodiscard]] HRESULT End(bool success) override;
  [[nodiscard]] uint32_t Version() const override { return exchange55::kVersionWord; }

 private:
  // Runs one library call with the conversation's context under the guard; false, with
  // kConversationEnded, once the conversation has been ended from outside.
  template <typename LibraryCall>
  bool OnConversation(LibraryCall&& call, HRESULT* result);
  std::optional<std::string> ErrorText(HRESULT hr) const;

  // Everything after the version word, up to the truncation of the logs; *truncated once
  // they are truncated.
  [[nodiscard]] HRESULT WriteComponent(ScopedEdbList* databases, ScopedEdbList* logs,
                                       bool* truncated);
  // One file element for one library entry: its type code, then its name.
  [[nodiscard]] HRESULT BackupFile(const char16_t* entry);
  // Reads and writes the file's bytes; the file is open in the conversation.
  [[nodiscard]] HRESULT CopyFile(const char16_t* name, uint64_t fileSize, uint8_t* buffer);
  // Closes the open file, keeping an earlier failure.
  [[nodiscard]] HRESULT CloseFile(const char16_t* name, HRESULT result);
  // Each entry of a list, in order; stops at the first failure.
  [[nodiscard]] HRESULT BackupFiles(const char16_t* list);
  [[nodiscard]] HRESULT EndConversation();

  EdbBackupClient client_;
  // Guarded by Guard(): read and changed by the worker inside a Call, by End inside Ending.
  void* backupContext_ = nullptr;
};

}  // namespace tarvex
