/*
 * Checks the Exchange 2000 layout by writing storage groups into memory, reading them back and
 * comparing the result code and the exact log text. Most tests start from the small storage group,
 * whose written stream comes with a list of named fields and offsets; they cut or flip bytes at
 * those places and read again. Limits are tested apart from that, with hand-built headers for the
 * reader and strings of a chosen length for the writer. Since log text is compared whole, loops
 * clear the log before each case that checks it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "format/exchange2000_layout.h"
#include "format/exchange2000_reader.h"
#include "format/exchange2000_writer.h"
#include "format/little_endian.h"
#include "format/memory_bytes.h"
#include "format/testing/exchange2000_stream.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"

namespace tarvex::exchange2000 {
namespace {

using testing::Bytes;
using testing::Field;
using testing::MultiString;
using testing::StorageGroup;
using testing::WrittenStream;
using tarvex::testing::ClearLog;
using tarvex::testing::EndsWith;
using tarvex::testing::FieldNamed;
using tarvex::testing::LoggedText;
using tarvex::testing::Utf16Le;

// Eight lower-case digits with leading zeros, as the expected log lines have them; the ninth char
// is for the NUL.
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Reads a whole stream from memory. Without a group the content goes to a local one, for tests
// that look only at the result.
HRESULT ReadBack(const Bytes& bytes, StorageGroup* group = nullptr) {
  StorageGroup ignored;
  MemorySource source(bytes);
  return testing::ReadStream(source, group != nullptr ? group : &ignored);
}

class Exchange2000LayoutTest : public ::testing::Test {
 protected:
  tarvex::testing::ScopedTestDirectory directory_;
};

TEST_F(Exchange2000LayoutTest, StreamHeaderIsTheExampleBytesFollowedByBothNames) {
  const StorageGroup group = testing::SmallStorageGroup();
  const Bytes bytes = testing::WriteStream(group).bytes;
  // Little-endian words: the signature 0x4B414260, layout version 1, 0x1C = 28 service name units,
  // 0x14 = 20 instance name units and 2 databases. At two bytes a unit the service name ends at 20
  // + 56 = 76 and the instance name at 76 + 40 = 116.
  const Bytes header = {0x60, 0x42, 0x41, 0x4B, 0x01, 0x00, 0x00, 0x00, 0x1C, 0x00,
                        0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
  // Stops the test before the iterators below could run past the end of a short stream.
  ASSERT_GT(bytes.size(), 116u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), header);
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 76), Utf16Le(group.service + u'\0'));
  EXPECT_EQ(Bytes(bytes.begin() + 76, bytes.begin() + 116), Utf16Le(group.instance + u'\0'));
}

TEST_F(Exchange2000LayoutTest, SmallStreamReadsBackAsWritten) {
  const StorageGroup group = testing::SmallStorageGroup();
  const WrittenStream stream = testing::WriteStream(group);
  StorageGroup read;
  EXPECT_EQ(ReadBack(stream.bytes, &read), kSOk);
  EXPECT_TRUE(read == group);
  EXPECT_EQ(LoggedText(), "");
  // Each header, name and list in one write: 3 + 2 x 3 + 5 file headers + 2 for the logs,
  // and the 5 pieces of file bytes (16385 bytes are two).
  EXPECT_EQ(stream.writes, 3u + 6u + 5u + 2u + 5u);
}

TEST_F(Exchange2000LayoutTest, DatabaseRecordCountsNamesAsMultiStrings) {
  const StorageGroup group = testing::SmallStorageGroup();
  const WrittenStream stream = testing::WriteStream(group);
  const size_t at = FieldNamed(stream, "database header 0 signature").offset;
  uint8_t bytes[DatabaseHeader::kSize];
  std::copy(stream.bytes.begin() + at, stream.bytes.begin() + at + sizeof bytes, bytes);
  DatabaseHeader header;
  Decode(bytes, &header);
  EXPECT_EQ(header.signature, kDatabaseSignature);
  EXPECT_EQ(header.guid, group.databases[0].guid);
  // The two extra units are the name's own NUL and the empty string that closes a multi-string.
  EXPECT_EQ(header.nameLength, group.databases[0].name.size() + 2);
  // Two entries of 21 units, each with its NUL, and one unit for the closing empty string.
  EXPECT_EQ(header.fileListLength, 21u + 21u + 1u);
  // The name starts right after the 28 header bytes and takes two bytes a unit.
  const Bytes storedName(stream.bytes.begin() + at + 28,
                         stream.bytes.begin() + at + 28 + 2 * header.nameLength);
  EXPECT_EQ(storedName, Utf16Le(group.databases[0].name + u'\0' + u'\0'));
}

TEST_F(Exchange2000LayoutTest, EmptyStorageGroupHasTheLogHeaderRightAfterTheNames) {
  StorageGroup group;
  group.service = u"S";
  group.instance = u"I";
  group.logList = MultiString({});
  const Bytes bytes = testing::WriteStream(group).bytes;
  // The header, two names of one letter and a NUL (4 bytes each), the log header, and a log list
  // that is only its closing NUL. With no database records between them, the log header starts at
  // 20 + 4 + 4 = 28 and its list length at 32.
  ASSERT_EQ(bytes.size(), 20u + 4u + 4u + 8u + 2u);
  EXPECT_EQ(GetLe32(bytes.data() + 16), 0u);
  EXPECT_EQ(GetLe32(bytes.data() + 28), kLogSignature);
  EXPECT_EQ(GetLe32(bytes.data() + 32), 1u);
  StorageGroup read;
  EXPECT_EQ(ReadBack(bytes, &read), kSOk);
  EXPECT_TRUE(read == group);
}

// A null name or list must give the same stored form as an empty string, terminators included. The
// database's list names no file, so the log header can follow its record directly and the stream
// reads back whole.
TEST_F(Exchange2000LayoutTest, NullStringsAreWrittenAsEmptyOnes) {
  MemorySink sink;
  const std::array<uint8_t, 16> guid{};
  ASSERT_EQ(WriteStreamHeaderAndNames(sink, nullptr, nullptr, 1), kSOk);
  ASSERT_EQ(WriteDatabaseRecord(sink, guid, nullptr, nullptr), kSOk);
  ASSERT_EQ(WriteLogHeaderAndList(sink, nullptr), kSOk);
  StorageGroup read;
  EXPECT_EQ(ReadBack(sink.bytes(), &read), kSOk);
  ASSERT_EQ(read.databases.size(), 1u);
  EXPECT_EQ(read.databases[0].name, u"");
  EXPECT_EQ(read.databases[0].fileList, std::u16string(1, u'\0'));
  EXPECT_EQ(read.logList, std::u16string(1, u'\0'));
}

TEST(Exchange2000PieceTest, FileBytesMoveInPiecesOfAtMost16384) {
  // The values around 16384 show where a second piece begins. The last case needs the minimum
  // taken in 64 bits: cut to 32 bits first, 2^40 would become 0 and the copy would seem finished.
  const struct {
    uint64_t remaining;
    uint32_t piece;
  } cases[] = {{0, 0},         {1, 1},         {16383, 16383},
               {16384, 16384}, {16385, 16384}, {uint64_t{1} << 40, 16384}};
  for (const auto& c : cases) EXPECT_EQ(NextPieceSize(c.remaining), c.piece) << c.remaining;
}

TEST_F(Exchange2000LayoutTest, EveryTruncationFailsWhereTheStreamEnds) {
  const Bytes bytes = testing::WriteStream(testing::SmallStorageGroup()).bytes;
  // Starts with an empty stream and ends one byte short of the full one, so cuts between two
  // elements are covered as well as cuts inside them.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MemorySource source(bytes.data(), cut);
    StorageGroup read;
    EXPECT_EQ(testing::ReadStream(source, &read), kHrReadFault) << cut;
  }
}

TEST_F(Exchange2000LayoutTest, TruncationLogsTheLineOfTheElementItCuts) {
  const WrittenStream stream = testing::WriteStream(testing::SmallStorageGroup());
  // `past` counts bytes from the start of the named field. 20 + 56 + 3 lands three bytes into the
  // instance name, 16 + 16384 falls just after a file header and one full piece, and 17 leaves one
  // byte of data behind a log file's header.
  const struct {
    const char* field;
    size_t past;
    const char* line;
  } cases[] = {
      {"stream header signature", 10, "ReadStream bk hdr 8007001e\n"},
      {"stream header signature", 20 + 56 + 3, ""},  // inside the instance name
      {"database header 1 signature", 5, "ReadStream db hdr failed 8007001e\n"},
      {"file header 0.0 signature", 15, "ReadStream Element hdr failed 8007001e\n"},
      {"file header 0.0 signature", 16 + 16384, "ReadStream data failed 8007001e\n"},
      {"log header signature", 4, ""},  // the restore reports it
      {"log file header 1 signature", 17, "ReadStream data failed 8007001e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " + " + std::to_string(c.past));
    ClearLog();
    const size_t cut = FieldNamed(stream, c.field).offset + c.past;
    // A cut at or past the end would leave the stream whole, or take the iterator below out of
    // range.
    ASSERT_LT(cut, stream.bytes.size());
    EXPECT_EQ(ReadBack(Bytes(stream.bytes.begin(), stream.bytes.begin() + cut)), kHrReadFault);
    EXPECT_EQ(LoggedText(), c.line);
  }
}

// The line a wrong signature or layout version logs, from the stream as it now stands.
std::string CheckLine(const std::string& field, const Bytes& bytes, size_t headerOffset) {
  // The values come from the damaged bytes, because the reader logs what it found and not what it
  // expected.
  const uint32_t first = GetLe32(bytes.data() + headerOffset);
  // rfind with position 0 tests for a prefix. The stream header is at offset 0, so its layout
  // version is always at byte 4.
  if (field.rfind("stream header", 0) == 0) {
    return "Backup hdr error " + Hex8(first) + " " + Hex8(GetLe32(bytes.data() + 4)) + "\n";
  }
  if (field.rfind("database header", 0) == 0) return "bd sig error " + Hex8(first) + "\n";
  if (field.rfind("log header", 0) == 0) return "Log hdr sig error " + Hex8(first) + "\n";
  // Reached for database file headers and log file headers alike; "log file header" does not begin
  // with "log header", so it passes the test above.
  return "Bad Element Header " + Hex8(first) + "\n";
}

TEST_F(Exchange2000LayoutTest, EveryFlipOfASignatureOrTheLayoutVersionIsRefused) {
  const WrittenStream stream = testing::WriteStream(testing::SmallStorageGroup());
  for (const Field& field : stream.fields) {
    const bool signature = EndsWith(field.name, "signature");
    if (!signature && field.name != "stream header layout version") continue;
    // A signature is the first word of its header, so its offset is the header's. The layout
    // version is the second word of the stream header, which starts at 0.
    const size_t headerOffset = signature ? field.offset : 0;
    for (size_t i = 0; i < field.width; ++i) {
      // One flipped bit and a wholly inverted byte, at each byte of the word, show that the
      // comparison covers all 32 bits.
      for (uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
        SCOPED_TRACE(field.name + " byte " + std::to_string(i) + " ^ " + std::to_string(mask));
        ClearLog();
        Bytes bytes = stream.bytes;
        bytes[field.offset + i] ^= mask;
        EXPECT_EQ(ReadBack(bytes), kEFail);
        EXPECT_EQ(LoggedText(), CheckLine(field.name, bytes, headerOffset));
      }
    }
  }
}

TEST_F(Exchange2000LayoutTest, TheExchange55LayoutVersionIsRefused) {
  Bytes bytes = testing::WriteStream(testing::SmallStorageGroup()).bytes;
  // The signature stays correct, so the version alone causes the refusal; the log line still
  // prints both words.
  PutLe32(bytes.data() + 4, 2);
  EXPECT_EQ(ReadBack(bytes), kEFail);
  EXPECT_EQ(LoggedText(), "Backup hdr error 4b414260 00000002\n");
}

TEST_F(Exchange2000LayoutTest, EveryFlipOfALengthCountOrSizeFails) {
  const WrittenStream stream = testing::WriteStream(testing::SmallStorageGroup());
  for (const Field& field : stream.fields) {
    if (!EndsWith(field.name, "length") && !EndsWith(field.name, "count") &&
        !EndsWith(field.name, "size")) {
      continue;
    }
    for (size_t i = 0; i < field.width; ++i) {
      SCOPED_TRACE(field.name + " byte " + std::to_string(i));
      Bytes bytes = stream.bytes;
      bytes[field.offset + i] ^= 0xFF;
      // The error depends on the byte, so only failure is required. Inverting the top byte of the
      // service name length 28 gives 0xFF00001C, far beyond the limit. Inverting its lowest byte
      // gives 227, which is within the limit but makes the name swallow the elements after it.
      EXPECT_TRUE(Failed(ReadBack(bytes)));
    }
  }
}

TEST_F(Exchange2000LayoutTest, FlipsOfUncheckedFieldsAreReadAsTheyStand) {
  const StorageGroup group = testing::SmallStorageGroup();
  const WrittenStream stream = testing::WriteStream(group);
  for (const Field& field : stream.fields) {
    // Nothing in the reader compares these two kinds of field with an expected value, so an
    // inverted byte must neither fail nor shift what follows.
    if (!EndsWith(field.name, "guid") && !EndsWith(field.name, "reserved")) continue;
    for (size_t i = 0; i < field.width; ++i) {
      SCOPED_TRACE(field.name + " byte " + std::to_string(i));
      Bytes bytes = stream.bytes;
      bytes[field.offset + i] ^= 0xFF;
      StorageGroup read;
      EXPECT_EQ(ReadBack(bytes, &read), kSOk);
      if (field.name == "database header 0 guid") {
        EXPECT_EQ(read.databases[0].guid[i], group.databases[0].guid[i] ^ 0xFF);
      }
    }
  }
  // The log is not cleared inside the loops, so this one check covers every flip above.
  EXPECT_EQ(LoggedText(), "");
}

// One element read from a stream that holds a single header with one field set.
struct BoundCase {
  // Names the element under test and is matched as text in ReadWithField; it also equals the name
  // used in the log line.
  const char* what;
  uint32_t value;
  HRESULT result;
  // The complete log text, empty when nothing may be logged.
  const char* line;
};

// Builds just the bytes that come before the element under test and leaves that element's own text
// out. A length within the limit therefore ends in kHrReadFault and one beyond it in
// kHrInvalidData, which tells the two apart without storing long strings. Fields not under test
// get small valid values.
HRESULT ReadWithField(const std::string& what, uint32_t value) {
  StreamHeader stream;
  stream.signature = kStreamSignature;
  stream.layoutVersion = kLayoutVersion;
  stream.serviceNameLength = what == "service name" ? value : 2;
  stream.instanceNameLength = what == "instance name" ? value : 2;
  stream.databaseCount = what == "database count" ? value : 0;
  DatabaseHeader database;
  database.signature = kDatabaseSignature;
  database.nameLength = what == "database name" ? value : 2;
  database.fileListLength = what == "file list" ? value : 1;
  LogHeader log;
  log.signature = kLogSignature;
  // Needs no choice by name, since this header is encoded only for "log list".
  log.logListLength = value;

  Bytes bytes;
  if (what == "database name" || what == "file list") {
    uint8_t encoded[DatabaseHeader::kSize];
    Encode(database, encoded);
    bytes.assign(encoded, encoded + sizeof encoded);
    // Two zero units, four bytes, match the nameLength of 2 set above, so the read reaches the
    // file list.
    if (what == "file list") bytes.insert(bytes.end(), 2 * 2, 0);  // the name
  } else if (what == "log list") {
    uint8_t encoded[LogHeader::kSize];
    Encode(log, encoded);
    bytes.assign(encoded, encoded + sizeof encoded);
  } else {
    uint8_t encoded[StreamHeader::kSize];
    Encode(stream, encoded);
    bytes.assign(encoded, encoded + sizeof encoded);
    if (what == "instance name") bytes.insert(bytes.end(), 2 * 2, 0);  // the service name
  }

  MemorySource source(bytes);
  WideBuffer buffer;
  if (what == "database name" || what == "file list") {
    DatabaseHeader header;
    // The reads follow the order of the stream: the header gives the lengths, and the name has to
    // be consumed before the list can start.
    HRESULT hr = ReadDatabaseHeader(source, &header);
    if (Failed(hr)) return hr;
    hr = ReadDatabaseName(source, header, &buffer);
    if (Failed(hr) || what == "database name") return hr;
    return ReadFileList(source, header, &buffer);
  }
  if (what == "log list") {
    LogHeader header;
    HRESULT hr = ReadLogHeader(source, &header);
    if (Failed(hr)) return hr;
    return ReadLogList(source, header, &buffer);
  }
  StreamHeader header;
  HRESULT hr = ReadStreamHeader(source, &header);
  // The database count is judged with the header itself, so 1024 gives success here although no
  // names follow.
  if (Failed(hr) || what == "database count") return hr;
  hr = ReadServiceName(source, header, &buffer);
  if (Failed(hr) || what == "service name") return hr;
  return ReadInstanceName(source, header, &buffer);
}

TEST_F(Exchange2000LayoutTest, LengthsAndCountsBeyondTheLimitsAreInvalidData) {
  // Each limit is tried at its last accepted value or one above it, or both. A length of 0 gives
  // the read fault that a source returns for a request of no bytes. The database count has no byte
  // size to overflow, so even 0xFFFFFFFF is invalid data and not out of memory.
  const BoundCase cases[] = {
      {"service name", 32768, kHrReadFault, ""},  // accepted; the stream then ends
      {"service name", 32769, kHrInvalidData,
       "Backup service name length 32769 is more than 32768 units\n"},
      {"service name", 0x7FFFFFFF, kHrInvalidData,
       "Backup service name length 2147483647 is more than 32768 units\n"},
      {"service name", 0x80000000, kEOutOfMemory, ""},  // its byte size does not fit 32 bits
      {"service name", 0xFFFFFFFF, kEOutOfMemory, ""},
      {"service name", 0, kHrReadFault, ""},
      {"instance name", 32769, kHrInvalidData,
       "Backup instance name length 32769 is more than 32768 units\n"},
      {"database name", 32768, kHrReadFault, ""},
      {"database name", 32769, kHrInvalidData,
       "Backup database name length 32769 is more than 32768 units\n"},
      {"file list", 1048576, kHrReadFault, ""},
      {"file list", 1048577, kHrInvalidData,
       "Backup file list length 1048577 is more than 1048576 units\n"},
      {"file list", 0x80000000, kEOutOfMemory, ""},
      {"log list", 1048577, kHrInvalidData,
       "Backup log list length 1048577 is more than 1048576 units\n"},
      {"log list", 0, kHrReadFault, ""},
      {"database count", 1024, kSOk, ""},
      {"database count", 1025, kHrInvalidData, "Backup database count 1025 is more than 1024\n"},
      {"database count", 0xFFFFFFFF, kHrInvalidData,
       "Backup database count 4294967295 is more than 1024\n"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
    ClearLog();
    EXPECT_EQ(ReadWithField(c.what, c.value), c.result);
    EXPECT_EQ(LoggedText(), c.line);
  }
}

// What the writer is given for one element, `units` long as stored.
struct WriterCase {
  const char* what;
  // Counts terminators too; for "database count" it is the number of databases.
  size_t units;
  HRESULT result;
  const char* line;
};

// Writes a stream around one element of the given length and, for all but the database count,
// completes it with one database record and a log list, so that the result can be read back. The
// first failing call ends it and its code is returned.
HRESULT WriteWithLength(const std::string& what, size_t units, MemorySink& sink) {
  const std::array<uint8_t, 16> guid{};
  if (what == "database count") {
    // Only the header and names are written; the announced database records do not follow, so this
    // stream cannot be read back.
    return WriteStreamHeaderAndNames(sink, u"S", u"I", static_cast<uint32_t>(units));
  }
  if (what == "service name" || what == "instance name") {
    // One unit is left for the NUL: 32768 units are 32767 letters.
    const std::u16string name(units - 1, u'n');
    const bool service = what == "service name";
    HRESULT hr = WriteStreamHeaderAndNames(sink, service ? name.c_str() : u"S",
                                           service ? u"I" : name.c_str(), 1);
    if (Failed(hr)) return hr;
    hr = WriteDatabaseRecord(sink, guid, u"D", u"");
    return Succeeded(hr) ? WriteLogHeaderAndList(sink, u"") : hr;
  }
  HRESULT hr = WriteStreamHeaderAndNames(sink, u"S", u"I", 1);
  if (Failed(hr)) return hr;
  if (what == "database name") {
    // A database name is stored as a multi-string, so the NUL and the closing empty string take
    // two units: 32768 units are 32766 letters.
    const std::u16string name(units - 2, u'n');
    hr = WriteDatabaseRecord(sink, guid, name.c_str(), u"");
  } else {
    // A list of one entry, `units` long with its NUL and the closing empty string.
    const std::u16string list = MultiString({std::u16string(units - 2, u'f')});
    hr = what == "file list" ? WriteDatabaseRecord(sink, guid, u"D", list.c_str())
                             : WriteDatabaseRecord(sink, guid, u"D", u"");
    if (Succeeded(hr) && what == "log list") {
      // The log list is written later; no file elements follow in this stream.
      return WriteLogHeaderAndList(sink, list.c_str());
    }
  }
  // Ends the stream for the database name and file list cases with an empty log list.
  return Succeeded(hr) ? WriteLogHeaderAndList(sink, u"") : hr;
}

TEST_F(Exchange2000LayoutTest, WriterRefusesWhatTheReaderWouldRefuse) {
  const WriterCase cases[] = {
      {"service name", 32768, kSOk, ""},
      {"service name", 32769, kHrInvalidData,
       "Cannot back up service name length 32769, more than 32768 units\n"},
      {"instance name", 32768, kSOk, ""},
      {"instance name", 32769, kHrInvalidData,
       "Cannot back up instance name length 32769, more than 32768 units\n"},
      {"database name", 32768, kSOk, ""},
      {"database name", 32769, kHrInvalidData,
       "Cannot back up database name length 32769, more than 32768 units\n"},
      {"database count", 1024, kSOk, ""},
      {"database count", 1025, kHrInvalidData,
       "Cannot back up database count 1025, more than 1024\n"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.units));
    ClearLog();
    MemorySink sink;
    EXPECT_EQ(WriteWithLength(c.what, c.units, sink), c.result);
    EXPECT_EQ(LoggedText(), c.line);
    // The accepted count of 1024 is left out because its records were never written.
    if (Succeeded(c.result) && std::string(c.what) != "database count") {
      EXPECT_EQ(ReadBack(sink.bytes()), kSOk);  // what the writer accepts reads back
    }
    // By the time a database name is refused, the stream header and both names are already in the
    // sink, so only the other cases can expect it empty.
    if (Failed(c.result) && std::string(c.what) != "database name") {
      EXPECT_TRUE(sink.bytes().empty());  // refused before anything of it was written
    }
  }
}

TEST_F(Exchange2000LayoutTest, WriterRefusesListsBeyondTheirLimit) {
  const WriterCase cases[] = {
      {"file list", 1048576, kSOk, ""},
      {"file list", 1048577, kHrInvalidData,
       "Cannot back up file list length 1048577, more than 1048576 units\n"},
      {"log list", 1048576, kSOk, ""},
      {"log list", 1048577, kHrInvalidData,
       "Cannot back up log list length 1048577, more than 1048576 units\n"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.units));
    ClearLog();
    MemorySink sink;
    EXPECT_EQ(WriteWithLength(c.what, c.units, sink), c.result);
    EXPECT_EQ(LoggedText(), c.line);
    // A refused list leaves no complete record or log list to read.
    if (Failed(c.result)) continue;
    // The accepted list reads back; its one entry is left without a file element here, so
    // the read ends there.
    MemorySource source(sink.bytes());
    StreamHeader stream;
    // One buffer serves all three names, as their content is not looked at here.
    WideBuffer name;
    ASSERT_EQ(ReadStreamHeader(source, &stream), kSOk);
    ASSERT_EQ(ReadServiceName(source, stream, &name), kSOk);
    ASSERT_EQ(ReadInstanceName(source, stream, &name), kSOk);
    DatabaseHeader database;
    WideBuffer list;
    ASSERT_EQ(ReadDatabaseHeader(source, &database), kSOk);
    ASSERT_EQ(ReadDatabaseName(source, database, &name), kSOk);
    ASSERT_EQ(ReadFileList(source, database, &list), kSOk);
    // In this case the database's file list holds only its closing NUL, so the log header comes
    // directly after it.
    if (std::string(c.what) == "log list") {
      LogHeader log;
      ASSERT_EQ(ReadLogHeader(source, &log), kSOk);
      ASSERT_EQ(ReadLogList(source, log, &list), kSOk);
      // The stored length has to count the entry's NUL and the closing one, or it would be short
      // of `units`.
      EXPECT_EQ(log.logListLength, c.units);
    } else {
      EXPECT_EQ(database.fileListLength, c.units);
    }
  }
}

TEST_F(Exchange2000LayoutTest, AFailedWriteIsPassedUpUnchanged) {
  const std::array<uint8_t, 16> guid{};
  // Each capacity runs out at a different write: inside the 20-byte stream header, two bytes into
  // the service name, two bytes into the database name after its 28-byte header, one byte short of
  // a file header, and one byte into the log list after its 8-byte header. The sink's own error
  // has to come back each time.
  const struct {
    size_t capacity;
    std::function<HRESULT(MemorySink&)> write;
  } cases[] = {
      {10, [](MemorySink& s) { return WriteStreamHeaderAndNames(s, u"S", u"I", 0); }},
      {22, [](MemorySink& s) { return WriteStreamHeaderAndNames(s, u"S", u"I", 0); }},
      {30, [&](MemorySink& s) { return WriteDatabaseRecord(s, guid, u"D", u""); }},
      {15, [](MemorySink& s) { return WriteFileHeader(s, 5); }},
      {9, [](MemorySink& s) { return WriteLogHeaderAndList(s, u""); }},
  };
  for (const auto& c : cases) {
    MemorySink sink(c.capacity);
    EXPECT_EQ(c.write(sink), kHrWriteFault) << c.capacity;
  }
}

}  // namespace
}  // namespace tarvex::exchange2000
