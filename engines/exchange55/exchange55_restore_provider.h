// The restore provider for streams with the version word 55: each database and log file is
// written with ordinary file operations to the place that the Exchange 5.5 server names
// for it, then the restored files are registered with the server through EDBBCLI.DLL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/exchange55/stored_name.h"
#include "format/exchange55_layout.h"
#include "format/exchange55_reader.h"
#include "format/log_file_name.h"
#include "platform/client_library.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/vendor_lists.h"
#include "streams/restore_provider.h"

namespace tarvex {

class Exchange55RestoreProvider final : public RestoreProvider {
 public:
  Exchange55RestoreProvider(RestoreOutputStream& stream, Os& os);
  ~Exchange55RestoreProvider() override;

  [[nodiscard]] HRESULT Restore() override;

 private:
  struct RestoreMapEntry {
    std::u16string storedName;
    std::u16string restoredName;
  };

  // From the prepared conversation to the registration.
  [[nodiscard]] HRESULT RestoreComponent(const exchange55::StreamHeader& header,
                                         const char16_t* componentName, void** context);
  // `count` file elements, each logged when it fails.
  [[nodiscard]] HRESULT RestoreFiles(uint32_t count);
  [[nodiscard]] HRESULT RestoreFile();
  [[nodiscard]] HRESULT RestoreNamedFile(const exchange55::FileHeader& header,
                                         std::u16string_view storedName);
  // Log number and backup log directory of a file named like a log.
  [[nodiscard]] HRESULT NoteLogFile(const exchange55::StoredNameParts& parts,
                                    std::u16string_view storedName);
  [[nodiscard]] HRESULT Destination(const exchange55::FileHeader& header,
                                    const exchange55::StoredNameParts& parts,
                                    std::u16string_view storedName, std::u16string* destination);
  [[nodiscard]] HRESULT WriteFile(const exchange55::FileHeader& header,
                                  const std::u16string& destination);
  [[nodiscard]] HRESULT Register(void* context);
  // Tells the server the outcome and ends the conversation, on every path that has one.
  [[nodiscard]] HRESULT Finish(void* context, HRESULT result);

  std::optional<std::string> ErrorText(HRESULT hr) const;

  Os& os_;
  EdbBackupClient client_;
  exchange55::ErrorTextFunction errorText_;
  ScopedEdbList locations_{EdbListTraits{&client_}};
  uint32_t locationsSize_ = 0;  // not read
  std::optional<std::u16string> backupLogDirectory_;
  std::vector<RestoreMapEntry> restoreMap_;
  // Where the files of this restore went so far, database files and logs alike.
  FileNameSet destinations_;
  uint32_t lowLog_ = 0xFFFFFFFFu;
  uint32_t highLog_ = 0;
};

}  // namespace tarvex
