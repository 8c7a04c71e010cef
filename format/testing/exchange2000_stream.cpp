/*
 * Writes a storage group as one stream through the layout's writers and reads such a stream back
 * into the same types, so that a test can compare the two with ==. Writing and reading must keep
 * one order: stream header and names, all database records, all databases' files, log header and
 * list, log files. The file elements here are read without names, so the multi-string read earlier
 * decides how many to expect, and each list needs one entry per file. While writing, the sink's
 * size before each header gives the offsets of the recorded fields.
 */
#include "format/testing/exchange2000_stream.h"

#include <gtest/gtest.h>

#include "format/exchange2000_reader.h"
#include "format/exchange2000_writer.h"
#include "format/memory_bytes.h"
#include "format/multi_string.h"

namespace tarvex::exchange2000::testing {
namespace {

using tarvex::testing::AddFields;

// Byte i is seed + 7 * i modulo 256: seed 3 gives 3, 10, 17. As 7 is odd, values repeat only after
// 256 bytes, so a byte lost or moved inside a file shows up in the comparison.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

void WriteFileElement(MemorySink& sink, WrittenStream* stream, const std::string& element,
                      const Bytes& bytes) {
  // Recorded before the header is written, while the sink's size is still the header's offset. For
  // an element at byte 100 the size field is noted at 108.
  AddFields(stream, sink.bytes().size(), element, {{"signature", 4}, {"reserved", 4}, {"size", 8}});
  ASSERT_EQ(WriteFileHeader(sink, bytes.size()), kSOk);
  // An empty file gets its header and no write of bytes. The step is kPieceSize, so NextPieceSize
  // must give full pieces until the last one.
  for (size_t at = 0; at < bytes.size(); at += kPieceSize) {
    const uint32_t piece = NextPieceSize(bytes.size() - at);
    ASSERT_EQ(sink.WriteExact(bytes.data() + at, piece), kSOk);
  }
}

// A file element read as the restore reads it, piece by piece.
HRESULT ReadFileElement(ByteSource& source, Bytes* bytes) {
  FileHeader header;
  HRESULT hr = ReadFileHeader(source, &header);
  if (Failed(hr)) return hr;
  bytes->clear();
  uint8_t piece[kPieceSize];
  // The bytes grow piece by piece instead of being sized from the header, so a test that enlarges
  // the size field runs into the end of the source, not a huge allocation.
  for (uint64_t remaining = header.fileSize; remaining != 0;) {
    const uint32_t size = NextPieceSize(remaining);
    hr = ReadFilePiece(source, piece, size);
    if (Failed(hr)) return hr;
    bytes->insert(bytes->end(), piece, piece + size);
    remaining -= size;
  }
  return kSOk;
}

HRESULT ReadFileElements(ByteSource& source, const std::u16string& list,
                         std::vector<Bytes>* files) {
  files->clear();
  for (const char16_t* entry = list.c_str(); *entry != u'\0'; entry = NextMultiStringEntry(entry)) {
    // Added before the read, so after a failure the last entry holds whatever arrived of the file
    // that failed.
    files->emplace_back();
    HRESULT hr = ReadFileElement(source, &files->back());
    if (Failed(hr)) return hr;
  }
  return kSOk;
}

}  // namespace

std::u16string MultiString(const std::vector<std::u16string>& entries) {
  std::u16string list;
  for (const std::u16string& entry : entries) {
    list += entry;
    list += u'\0';
  }
  // Closes the list with an empty string: {"ab", "c"} becomes ab NUL c NUL NUL, 6 units, all
  // counted in size(). No entries give a single NUL, which ReadFileElements takes as no files.
  list += u'\0';
  return list;
}

bool operator==(const Database& a, const Database& b) {
  return a.guid == b.guid && a.name == b.name && a.fileList == b.fileList && a.files == b.files;
}

bool operator==(const StorageGroup& a, const StorageGroup& b) {
  return a.service == b.service && a.instance == b.instance && a.databases == b.databases &&
         a.logList == b.logList && a.logs == b.logs;
}

StorageGroup SmallStorageGroup() {
  StorageGroup group;
  group.service = u"Microsoft Information Store";
  group.instance = u"First Storage Group";
  Database mailbox;
  mailbox.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  mailbox.name = u"Mailbox Store (SERVER)";
  mailbox.fileList = MultiString({u"C:\\mdbdata\\priv1.edb", u"C:\\mdbdata\\priv1.stm"});
  // Files pair with the list by position: priv1.edb has 16385 bytes and priv1.stm has none.
  mailbox.files = {Pattern(16385, 3), Pattern(0, 0)};
  Database folders;
  folders.guid = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                  0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
  folders.name = u"Public Folder Store";
  folders.fileList = MultiString({u"C:\\mdbdata\\pub1.edb"});
  folders.files = {Pattern(1, 9)};
  group.databases = {mailbox, folders};
  group.logList = MultiString({u"C:\\mdbdata\\E0000001.log", u"C:\\mdbdata\\E00.log"});
  group.logs = {Pattern(40, 21), Pattern(7, 33)};
  return group;
}

WrittenStream WriteStream(const StorageGroup& group) {
  WrittenStream stream;
  MemorySink sink;
  AddFields(&stream, 0, "stream header",
            {{"signature", 4},
             {"layout version", 4},
             {"service name length", 4},
             {"instance name length", 4},
             {"database count", 4}});
  EXPECT_EQ(WriteStreamHeaderAndNames(sink, group.service.c_str(), group.instance.c_str(),
                                      static_cast<uint32_t>(group.databases.size())),
            kSOk);
  for (size_t i = 0; i < group.databases.size(); ++i) {
    const Database& database = group.databases[i];
    AddFields(&stream, sink.bytes().size(), "database header " + std::to_string(i),
              {{"signature", 4}, {"guid", 16}, {"name length", 4}, {"file list length", 4}});
    EXPECT_EQ(
        WriteDatabaseRecord(sink, database.guid, database.name.c_str(), database.fileList.c_str()),
        kSOk);
  }
  // A second pass, because every database record precedes the first file element. Fields are named
  // by database and file, such as "file header 0.1 size" for priv1.stm.
  for (size_t i = 0; i < group.databases.size(); ++i) {
    for (size_t f = 0; f < group.databases[i].files.size(); ++f) {
      WriteFileElement(sink, &stream, "file header " + std::to_string(i) + "." + std::to_string(f),
                       group.databases[i].files[f]);
    }
  }
  AddFields(&stream, sink.bytes().size(), "log header", {{"signature", 4}, {"log list length", 4}});
  // Only a pointer is passed, so the writer has to find the list's end by its closing empty
  // string.
  EXPECT_EQ(WriteLogHeaderAndList(sink, group.logList.c_str()), kSOk);
  for (size_t i = 0; i < group.logs.size(); ++i) {
    WriteFileElement(sink, &stream, "log file header " + std::to_string(i), group.logs[i]);
  }
  stream.bytes = sink.bytes();
  stream.writes = sink.writes();
  return stream;
}

// Returns after the last log file without looking for further bytes. On failure the group keeps
// what was read until then.
HRESULT ReadStream(ByteSource& source, StorageGroup* group) {
  *group = {};
  StreamHeader header;
  HRESULT hr = ReadStreamHeader(source, &header);
  if (Failed(hr)) return hr;
  WideBuffer service;
  WideBuffer instance;
  hr = ReadServiceName(source, header, &service);
  if (Failed(hr)) return hr;
  hr = ReadInstanceName(source, header, &instance);
  if (Failed(hr)) return hr;
  // Copies up to the first NUL, so the names come back without their terminators, as
  // SmallStorageGroup holds them.
  group->service = service.get();
  group->instance = instance.get();

  for (uint32_t i = 0; i < header.databaseCount; ++i) {
    DatabaseHeader databaseHeader;
    hr = ReadDatabaseHeader(source, &databaseHeader);
    if (Failed(hr)) return hr;
    WideBuffer name;
    WideBuffer fileList;
    hr = ReadDatabaseName(source, databaseHeader, &name);
    if (Failed(hr)) return hr;
    hr = ReadFileList(source, databaseHeader, &fileList);
    if (Failed(hr)) return hr;
    Database database;
    database.guid = databaseHeader.guid;
    database.name = name.get();
    // The explicit length keeps the embedded NULs; assigning the bare pointer would stop after the
    // first entry.
    database.fileList.assign(fileList.get(), databaseHeader.fileListLength);
    group->databases.push_back(database);
  }
  // The files can be read only now, when all records are in; the copies pushed above still have
  // empty file vectors.
  for (Database& database : group->databases) {
    hr = ReadFileElements(source, database.fileList, &database.files);
    if (Failed(hr)) return hr;
  }

  LogHeader logHeader;
  hr = ReadLogHeader(source, &logHeader);
  if (Failed(hr)) return hr;
  WideBuffer logList;
  hr = ReadLogList(source, logHeader, &logList);
  if (Failed(hr)) return hr;
  group->logList.assign(logList.get(), logHeader.logListLength);
  return ReadFileElements(source, group->logList, &group->logs);
}

}  // namespace tarvex::exchange2000::testing
