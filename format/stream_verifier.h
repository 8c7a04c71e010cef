// The offline check of a stored backup stream: the whole stream, from its version word to
// its end, read through the same element readers that the restore uses, over a source that
// is no client library (a file, standard input, a Java stream). Beyond what the readers
// check, every stored length must match the name or list it holds, every file's bytes must
// all be there, every log file name that a restore places in a log directory must name a
// file of its own there (format/log_file_name.h), and nothing may follow the last log file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/hresult.h"
#include "platform/os.h"

namespace tarvex {

enum class FileRole { kDatabase, kLog };

// A file element whose bytes were all there.
struct VerifiedFile {
  FileRole role = FileRole::kDatabase;
  std::u16string_view name;  // Exchange 2000: its list entry; Exchange 5.5: its stored name
  uint64_t size = 0;
  uint64_t offset = 0;    // of its file header
  uint32_t database = 0;  // Exchange 2000 database file: the index of its database record
  uint16_t typeCode = 0;  // Exchange 5.5 only
};

// What a check meets, in stream order. Names are as stored, up to their first NUL. A failure
// stops the check and is returned by it unchanged.
class StreamVisitor {
 public:
  virtual ~StreamVisitor() = default;
  // Exchange 2000, after the two names.
  [[nodiscard]] virtual HRESULT OnStorageGroup(
      std::u16string_view service, std::u16string_view instance, uint32_t databaseCount) = 0;
  // Exchange 2000, once per database record; `fileCount` entries of its file list.
  [[nodiscard]] virtual HRESULT OnDatabase(
      std::u16string_view name, const std::array<uint8_t, 16>& guid, uint32_t fileCount) = 0;
  // Exchange 2000, after the log list.
  [[nodiscard]] virtual HRESULT OnLogList(uint32_t logCount) = 0;
  // Exchange 5.5, after the component name.
  [[nodiscard]] virtual HRESULT OnComponent(std::u16string_view component, uint32_t fileCount) = 0;
  // Exchange 5.5, after the log header.
  [[nodiscard]] virtual HRESULT OnLogCount(uint32_t logCount) = 0;
  [[nodiscard]] virtual HRESULT OnFile(const VerifiedFile& file) = 0;
};

struct StreamCheck {
  uint32_t versionWord = 0;  // once read
  // The stream is not a whole, sound backup; `offset` and `message` say where and why.
  // Otherwise a failure is the source's (other than its end) or the visitor's.
  bool defect = false;
  // Where the wrong element begins, or where the data ended for a stream cut short.
  uint64_t offset = 0;
  std::string message;  // UTF-8; empty for a sound stream
  uint64_t length = 0;  // bytes read from the source
};

// Checks the stream that `source` delivers from its current position on; offsets are the
// source's (ByteSource::Offset). S_OK for a sound stream. A defect gives the code the
// restore would meet (0x8007001E cut short, 0x80004005 or 0x80070570 a wrong header,
// 0x8007000D a length or count out of bounds or out of step, 0x8007000E a length of 2^31
// units or more, 0x8007007B a refused log file name, 0x800703EE data after the end).
// Reading on past the end is the caller's business.
[[nodiscard]] HRESULT VerifyStream(ByteSource& source, Os& os, StreamVisitor& visitor,
                                   StreamCheck* check);

}  // namespace tarvex
