#include "engines/exchange2000/testing/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engines/engine_choice.h"
#include "format/memory_bytes.h"
#include "format/multi_string.h"
#include "platform/testing/log_file.h"
#include "platform/unicode_text.h"
#include "streams/backup_input_stream.h"
#include "streams/restore_output_stream.h"

namespace tarvex::testing {

BackupRun RunBackup(Os& os, const std::u16string& server, const std::u16string& component,
                    const BackupOptions& options) {
  ExchangeBackupProviderFactory providers;
  BackupRun run;
  BackupInputStream stream(os, providers);
  run.start = stream.Open(options.logsOnly, options.keepLogs, server, component);
  if (Succeeded(run.start)) {
    std::vector<uint8_t> buffer(options.piece);
    while (run.bytes.size() < options.closeAfterBytes.value_or(SIZE_MAX)) {
      uint32_t read = 0;
      HRESULT hr = stream.ClientTransfer(buffer.data(), options.piece, &read);
      if (Failed(hr) || read == 0) break;
      run.bytes.insert(run.bytes.end(), buffer.begin(), buffer.begin() + read);
      if (options.afterRead) options.afterRead(run.bytes.size());
    }
  }
  stream.ClientClose();
  run.result = stream.Result();
  return run;
}

HRESULT RunRestore(Os& os, const std::u16string& server, const Bytes& bytes, uint32_t piece) {
  ExchangeRestoreProviderFactory providers;
  RestoreOutputStream stream(os, providers);
  HRESULT hr = stream.Open(server);
  if (Succeeded(hr)) {
    std::vector<uint8_t> buffer;
    for (size_t at = 0; at < bytes.size();) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(piece, bytes.size() - at));
      buffer.assign(bytes.begin() + at, bytes.begin() + at + count);
      uint32_t written = 0;
      if (Failed(stream.ClientTransfer(buffer.data(), count, &written))) break;
      at += count;
    }
  }
  stream.ClientClose();
  return stream.Result();
}

exchange2000::testing::StorageGroup ParseBackup(const Bytes& bytes) {
  exchange2000::testing::StorageGroup group;
  EXPECT_GE(bytes.size(), 4u);
  if (bytes.size() < 4) return group;
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xD0, 0x07, 0x00, 0x00}));
  MemorySource source(bytes.data() + 4, bytes.size() - 4);
  EXPECT_EQ(exchange2000::testing::ReadStream(source, &group), kSOk);
  uint8_t more = 0;
  EXPECT_EQ(source.ReadExact(&more, 1), kHrReadFault) << "bytes after the last log file";
  return group;
}

Bytes StreamOf(const exchange2000::testing::StorageGroup& group) {
  Bytes bytes{0xD0, 0x07, 0x00, 0x00};
  const exchange2000::testing::WrittenStream written = exchange2000::testing::WriteStream(group);
  bytes.insert(bytes.end(), written.bytes.begin(), written.bytes.end());
  return bytes;
}

size_t EndOfDatabaseRecords(const exchange2000::testing::StorageGroup& group) {
  size_t offset = 4 + 20 + 2 * (group.service.size() + 1) + 2 * (group.instance.size() + 1);
  for (const auto& database : group.databases) {
    offset += 28 + 2 * (database.name.size() + 2) + 2 * database.fileList.size();
  }
  return offset;
}

size_t EndOfFirstFile(const exchange2000::testing::StorageGroup& group) {
  return EndOfDatabaseRecords(group) + 16 + group.databases[0].files[0].size();
}

size_t EndOfDatabaseFiles(const exchange2000::testing::StorageGroup& group) {
  size_t offset = EndOfDatabaseRecords(group);
  for (const auto& database : group.databases) {
    for (const Bytes& file : database.files) offset += 16 + file.size();
  }
  return offset;
}

bool Logged(const std::string& line) {
  const std::vector<std::string> lines = LogLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Entries(const std::u16string& multiString) {
  std::vector<std::string> entries;
  for (const char16_t* entry = multiString.c_str(); *entry != u'\0';
       entry = NextMultiStringEntry(entry)) {
    entries.push_back(Utf16ToUtf8(entry));
  }
  return entries;
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace tarvex::testing
