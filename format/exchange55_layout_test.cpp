/*
 * Tests the Exchange 5.5 writer, reader and layout against each other through streams held in
 * memory. WriteStream turns a Component into bytes and notes the offset and width of each header
 * field; ReadStream reads such bytes back in the restore's order. The tests then cut the stream,
 * flip bytes at the noted offsets or add bytes at the end, and compare the result and the logged
 * text. The log is shared by all reads within a test, so loops that check its text clear it before
 * each case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/exchange55_layout.h"
#include "format/exchange55_reader.h"
#include "format/exchange55_writer.h"
#include "format/little_endian.h"
#include "format/memory_bytes.h"
#include "format/testing/written_stream.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"

namespace tarvex::exchange55 {
namespace {

using tarvex::testing::AddFields;
using tarvex::testing::ClearLog;
using tarvex::testing::EndsWith;
using tarvex::testing::Field;
using tarvex::testing::FieldNamed;
using tarvex::testing::LoggedText;
using tarvex::testing::Utf16Le;
using tarvex::testing::WrittenStream;
using Bytes = std::vector<uint8_t>;

// One file element as the test sees it; the header's size and name length are derived from the
// bytes and the name.
struct File {
  uint16_t typeCode = 0;
  std::u16string name;
  Bytes bytes;
};

// The contents of one stream. Databases come before the log header and logs after it, which is why
// they are kept as two lists.
struct Component {
  std::u16string name;
  std::vector<File> databases;
  std::vector<File> logs;
};

bool operator==(const File& a, const File& b) {
  return a.typeCode == b.typeCode && a.name == b.name && a.bytes == b.bytes;
}

bool operator==(const Component& a, const Component& b) {
  return a.name == b.name && a.databases == b.databases && a.logs == b.logs;
}

// Steps of 5 run through all 256 byte values before they repeat, so bytes that are lost or moved
// show up in a comparison unless the shift is a multiple of 256. Pattern(3, 2) gives 2, 7, 12.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 5);
  return bytes;
}

// Two database files (65537 and 0 bytes) and two log files.
Component SmallComponent() {
  Component component;
  // With its NUL this name has 22 units, or 44 bytes, so the first file header starts at byte 16 +
  // 44 = 60. Several tests below count on this.
  component.name = u"Exchange MDB Database";
  // One byte more than a piece makes the first file need two reads, and the empty second file
  // needs none. The type codes cover neither special bit, kInexactBit alone (0x0042),
  // kLogDirectoryBit alone (0x0020) and both (0x0060).
  component.databases = {{0x0002, u"C:\\exchsrvr\\mdbdata\\priv.edb", Pattern(65537, 1)},
                         {0x0042, u"C:\\exchsrvr\\mdbdata\\pub.edb", {}}};
  component.logs = {{0x0020, u"C:\\exchsrvr\\mdbdata\\EDB0000A.LOG", Pattern(30, 7)},
                    {0x0060, u"C:\\exchsrvr\\mdbdata\\EDB.LOG", Pattern(1, 9)}};
  return component;
}

// Writes the elements and notes their fields under names such as "log file header 1 size".
// ASSERT_EQ needs a function that returns void and leaves only this one, so WriteStream carries on
// after a failure here.
void WriteFiles(MemorySink& sink, WrittenStream* stream, const std::string& kind,
                const std::vector<File>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    // The fields are noted before the header is written, because the sink's size is the header's
    // offset only until then.
    AddFields(stream, sink.bytes().size(), kind + " header " + std::to_string(i),
              {{"signature", 4},
               {"reserved", 4},
               {"size", 8},
               {"type code", 2},
               {"reserved2", 2},
               {"name length", 4}});
    ASSERT_EQ(WriteFileHeaderAndName(sink, file.typeCode, file.name.c_str(), file.bytes.size()),
              kSOk);
    // For 65537 bytes this writes 65536 and then 1; for an empty file it writes nothing.
    for (size_t at = 0; at < file.bytes.size(); at += kPieceSize) {
      ASSERT_EQ(sink.WriteExact(file.bytes.data() + at, NextPieceSize(file.bytes.size() - at)),
                kSOk);
    }
  }
}

// Returns the bytes, the noted fields and the number of writes. It checks with EXPECT_EQ because a
// function that returns a value can't use ASSERT_EQ.
WrittenStream WriteStream(const Component& component) {
  WrittenStream stream;
  MemorySink sink;
  AddFields(&stream, 0, "stream header",
            {{"signature", 4}, {"layout version", 4}, {"file count", 4}, {"name length", 4}});
  EXPECT_EQ(WriteStreamHeaderAndName(sink, component.name.c_str(),
                                     static_cast<uint32_t>(component.databases.size())),
            kSOk);
  WriteFiles(sink, &stream, "file", component.databases);
  AddFields(&stream, sink.bytes().size(), "log header", {{"signature", 4}, {"log count", 4}});
  EXPECT_EQ(WriteLogHeader(sink, static_cast<uint32_t>(component.logs.size())), kSOk);
  WriteFiles(sink, &stream, "log file", component.logs);
  stream.bytes = sink.bytes();
  stream.writes = sink.writes();
  return stream;
}

// The text contains the code, so a logged line also shows which result was passed to the function.
std::optional<std::string> TestErrorText(HRESULT hr) {
  char text[64];
  std::snprintf(text, sizeof text, "Error: (%08x) test text", static_cast<uint32_t>(hr));
  return std::string(text);
}

// Reads the header, the name and then the bytes, as they are stored. The file grows only by pieces
// that have arrived, so a false size in the header doesn't lead to a large allocation.
HRESULT ReadFileElement(ByteSource& source, const ErrorTextFunction& errorText, File* file) {
  FileHeader header;
  HRESULT hr = ReadFileHeader(source, errorText, &header);
  if (Failed(hr)) return hr;
  WideBuffer name;
  hr = ReadFileName(source, header, &name);
  if (Failed(hr)) return hr;
  file->typeCode = header.typeCode;
  // The assignment stops at the first NUL, so the stored terminator doesn't become part of the
  // name.
  file->name = name.get();
  std::vector<uint8_t> piece(kPieceSize);
  for (uint64_t remaining = header.fileSize; remaining != 0;) {
    const uint32_t size = NextPieceSize(remaining);
    hr = ReadFilePiece(source, piece.data(), size, errorText);
    if (Failed(hr)) return hr;
    file->bytes.insert(file->bytes.end(), piece.begin(), piece.begin() + size);
    remaining -= size;
  }
  return kSOk;
}

// Reads a whole stream in the restore's order, the end check included.
HRESULT ReadStream(ByteSource& source, Component* component,
                   const ErrorTextFunction& errorText = TestErrorText) {
  *component = {};
  // On a failure the component keeps what was read up to then.
  StreamHeader header;
  HRESULT hr = ReadStreamHeader(source, errorText, &header);
  if (Failed(hr)) return hr;
  WideBuffer name;
  hr = ReadComponentName(source, header, &name);
  if (Failed(hr)) return hr;
  component->name = name.get();
  // Counts are not bounded: each element is read before the next is asked for.
  for (uint32_t i = 0; i < header.fileCount; ++i) {
    // The element is added before it is read, so after a failure the last one may be partly
    // filled.
    component->databases.emplace_back();
    hr = ReadFileElement(source, errorText, &component->databases.back());
    if (Failed(hr)) return hr;
  }
  LogHeader log;
  hr = ReadLogHeader(source, errorText, &log);
  if (Failed(hr)) return hr;
  for (uint32_t i = 0; i < log.logCount; ++i) {
    component->logs.emplace_back();
    hr = ReadFileElement(source, errorText, &component->logs.back());
    if (Failed(hr)) return hr;
  }
  // Extra bytes can be told only after the last log file, so this check has to come last.
  return CheckEndOfStream(source);
}

// A test that needs only the result passes no component, and what was read is dropped.
HRESULT ReadBack(const Bytes& bytes, Component* component = nullptr) {
  Component ignored;
  MemorySource source(bytes);
  return ReadStream(source, component != nullptr ? component : &ignored);
}

// GoogleTest builds a new fixture object for each test, so every test gets a directory of its own.
class Exchange55LayoutTest : public ::testing::Test {
 protected:
  tarvex::testing::ScopedTestDirectory directory_;
};

TEST_F(Exchange55LayoutTest, DsStreamHeaderIsTheExampleBytes) {
  MemorySink sink;
  ASSERT_EQ(WriteStreamHeaderAndName(sink, u"Exchange DS Database", 2), kSOk);
  // The four fields in order: the signature, layout version 2, 2 files, and 0x15 = 21 units for
  // the 20 characters and the NUL.
  const Bytes header = {0xFF, 0x42, 0x41, 0x4B, 0x02, 0x00, 0x00, 0x00,
                        0x02, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00};
  // The 21 units of the name take 42 bytes.
  ASSERT_EQ(sink.bytes().size(), 16u + 42u);
  EXPECT_EQ(Bytes(sink.bytes().begin(), sink.bytes().begin() + 16), header);
  EXPECT_EQ(Bytes(sink.bytes().begin() + 16, sink.bytes().end()),
            Utf16Le(std::u16string(u"Exchange DS Database") + u'\0'));
  // One write is for the header and one for the name.
  EXPECT_EQ(sink.writes(), 2u);
}

TEST_F(Exchange55LayoutTest, LogsOnlyMdbStreamIsTheExampleBytes) {
  Component component = SmallComponent();
  // Without databases the file count is 0 and the log header follows the component name directly.
  component.databases.clear();
  component.logs.push_back({0x0020, u"C:\\x\\EDB0000B.LOG", Pattern(3, 2)});
  const Bytes bytes = WriteStream(component).bytes;
  const Bytes header = {0xFF, 0x42, 0x41, 0x4B, 0x02, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00};
  const Bytes logHeader = {0xFF, 0x4C, 0x4F, 0x47, 0x03, 0x00, 0x00, 0x00};
  ASSERT_GT(bytes.size(), 16u + 44u + 8u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), header);
  // The log header starts at 16 + 44 = 60 and has 8 bytes. Its count is 3: the two log files of
  // SmallComponent and the one added above.
  EXPECT_EQ(Bytes(bytes.begin() + 60, bytes.begin() + 68), logHeader);
  Component read;
  EXPECT_EQ(ReadBack(bytes, &read), kSOk);
  EXPECT_TRUE(read == component);
}

TEST_F(Exchange55LayoutTest, SmallStreamReadsBackAsWritten) {
  const Component component = SmallComponent();
  const WrittenStream stream = WriteStream(component);
  Component read;
  EXPECT_EQ(ReadBack(stream.bytes, &read), kSOk);
  EXPECT_TRUE(read == component);
  EXPECT_EQ(LoggedText(), "");
  // Header and name of the stream and of each of 4 files, the log header, and the pieces
  // of file bytes (65537 bytes are two).
  EXPECT_EQ(stream.writes, 2u + 8u + 1u + 4u);
  // The file header carries the type code at offset 16 and the name length at 20.
  const size_t at = FieldNamed(stream, "file header 1 signature").offset;
  // The second file's type code is 0x0042, and its name length is one more than its characters
  // because of the NUL.
  EXPECT_EQ(GetLe32(stream.bytes.data() + at), kFileSignature);
  EXPECT_EQ(GetLe16(stream.bytes.data() + at + 16), 0x0042);
  EXPECT_EQ(GetLe32(stream.bytes.data() + at + 20), component.databases[1].name.size() + 1);
}

TEST_F(Exchange55LayoutTest, StreamWithoutLogFilesEndsWithTheLogHeader) {
  Component component = SmallComponent();
  component.logs.clear();
  const Bytes bytes = WriteStream(component).bytes;
  // With no log files the 8 bytes of the log header, count 0, are the last of the stream.
  EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()),
            (Bytes{0xFF, 0x4C, 0x4F, 0x47, 0x00, 0x00, 0x00, 0x00}));
  Component read;
  EXPECT_EQ(ReadBack(bytes, &read), kSOk);
  EXPECT_TRUE(read == component);
}

TEST_F(Exchange55LayoutTest, EveryTruncationFailsWhereTheStreamEnds) {
  const Bytes bytes = WriteStream(SmallComponent()).bytes;
  // The cuts run from an empty stream to one that lacks its last byte. The full length is left
  // out, since that stream reads back without an error.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MemorySource source(bytes.data(), cut);
    Component read;
    EXPECT_EQ(ReadStream(source, &read), kHrReadFault) << cut;
  }
}

TEST_F(Exchange55LayoutTest, TruncationLogsTheLineOfTheElementItCuts) {
  const WrittenStream stream = WriteStream(SmallComponent());
  const std::string headerLine =
      "Unable to read log headers from backup file.\nError: (8007001e) test text\n";
  const struct {
    const char* field;
    size_t past;
    std::string line;
  } cases[] = {
      {"stream header signature", 0, headerLine},
      {"stream header signature", 15, headerLine},
      {"stream header signature", 16 + 10, ""},  // inside the component name
      {"file header 0 signature", 23, headerLine},
      {"file header 0 signature", 24 + 58 + 65536,
       "Unable to read from restore file.\n"
       "Error: (8007001e) test text\n"},
      {"file header 0 signature", 24 + 58 + 100, "Unable to read from restore file. 100/65536 \n"},
      {"log header signature", 7, headerLine},
      {"log file header 0 signature", 24 + 66 + 29, "Unable to read from restore file. 29/30 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " + " + std::to_string(c.past));
    ClearLog();
    // The offsets come from the noted fields, so a case names an element and a distance from its
    // start.
    const size_t cut = FieldNamed(stream, c.field).offset + c.past;
    ASSERT_LT(cut, stream.bytes.size());
    EXPECT_EQ(ReadBack(Bytes(stream.bytes.begin(), stream.bytes.begin() + cut)), kHrReadFault);
    EXPECT_EQ(LoggedText(), c.line);
  }
}

TEST_F(Exchange55LayoutTest, MissingErrorTextIsLoggedAsNull) {
  const Bytes bytes = WriteStream(SmallComponent()).bytes;
  const struct {
    ErrorTextFunction errorText;
    size_t cut;
    const char* line;
  } cases[] = {
      {nullptr, 10, "Unable to read log headers from backup file.\n(null)\n"},
      {[](HRESULT) { return std::nullopt; }, 10,
       "Unable to read log headers from backup file.\n(null)\n"},
      {nullptr, 16 + 44 + 24 + 58 + 65536, "Unable to read from restore file.\n(null)\n"},
  };
  for (const auto& c : cases) {
    ClearLog();
    MemorySource source(Bytes(bytes.begin(), bytes.begin() + c.cut));
    Component read;
    EXPECT_EQ(ReadStream(source, &read, c.errorText), kHrReadFault);
    EXPECT_EQ(LoggedText(), c.line);
  }
}

TEST_F(Exchange55LayoutTest, AnyBytesAfterTheLastLogFileAreExtraData) {
  const Bytes bytes = WriteStream(SmallComponent()).bytes;
  // The last case looks like the start of another stream; it is refused as extra data just like a
  // stray byte.
  for (const Bytes& extra : {Bytes{0x00}, Bytes{0xFF}, Bytes{0xFF, 0x42, 0x41, 0x4B}}) {
    ClearLog();
    Bytes longer = bytes;
    longer.insert(longer.end(), extra.begin(), extra.end());
    EXPECT_EQ(ReadBack(longer), kExtraData);
    EXPECT_EQ(LoggedText(), "Restrore file has extra data.\n");
  }
}

TEST_F(Exchange55LayoutTest, EveryFlipOfASignatureIsCorrupt) {
  const WrittenStream stream = WriteStream(SmallComponent());
  for (const Field& field : stream.fields) {
    if (!EndsWith(field.name, "signature")) continue;
    // Six headers carry a signature, each 4 bytes wide, and every byte is flipped with two masks,
    // which makes 48 damaged streams.
    for (size_t i = 0; i < field.width; ++i) {
      // 0x01 changes a single bit and 0xFF the whole byte; neither leaves the byte as it was.
      for (uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
        SCOPED_TRACE(field.name + " byte " + std::to_string(i) + " ^ " + std::to_string(mask));
        ClearLog();
        Bytes bytes = stream.bytes;
        bytes[field.offset + i] ^= mask;
        EXPECT_EQ(ReadBack(bytes), kHrFileCorrupt);
        EXPECT_EQ(LoggedText(), "Log signature does not match, backup is probably corrupt\n");
      }
    }
  }
}

TEST_F(Exchange55LayoutTest, TheExchange2000SignatureIsCorrupt) {
  Bytes bytes = WriteStream(SmallComponent()).bytes;
  // Only the first four bytes are replaced, so the rest is still a well-formed stream and the
  // signature alone causes the refusal.
  PutLe32(bytes.data(), 0x4B414260);
  EXPECT_EQ(ReadBack(bytes), kHrFileCorrupt);
}

TEST_F(Exchange55LayoutTest, EveryFlipOfALengthCountOrSizeFails) {
  const WrittenStream stream = WriteStream(SmallComponent());
  for (const Field& field : stream.fields) {
    if (!EndsWith(field.name, "length") && !EndsWith(field.name, "count") &&
        !EndsWith(field.name, "size")) {
      continue;
    }
    for (size_t i = 0; i < field.width; ++i) {
      for (uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
        SCOPED_TRACE(field.name + " byte " + std::to_string(i) + " ^ " + std::to_string(mask));
        Bytes bytes = stream.bytes;
        bytes[field.offset + i] ^= mask;
        // The code depends on the field, so only failure is required. A log count of 2 flipped to
        // 3 runs into the end of the stream, a file count of 3 takes the log header for a file
        // header, and a last file size of 1 flipped to 0 leaves an extra byte.
        EXPECT_TRUE(Failed(ReadBack(bytes)));
      }
    }
  }
}

TEST_F(Exchange55LayoutTest, FlipsOfUncheckedFieldsAreReadAsTheyStand) {
  const Component component = SmallComponent();
  const WrittenStream stream = WriteStream(component);
  for (const Field& field : stream.fields) {
    if (!EndsWith(field.name, "reserved") && !EndsWith(field.name, "reserved2") &&
        !EndsWith(field.name, "type code") && !EndsWith(field.name, "layout version")) {
      continue;
    }
    for (size_t i = 0; i < field.width; ++i) {
      SCOPED_TRACE(field.name + " byte " + std::to_string(i));
      Bytes bytes = stream.bytes;
      bytes[field.offset + i] ^= 0xFF;
      Component read;
      EXPECT_EQ(ReadBack(bytes, &read), kSOk);
      if (field.name == "log file header 1 type code") {
        // The shift picks the flipped byte of the little-endian field: 0x0060 becomes 0x009F for
        // byte 0 and 0xFF60 for byte 1.
        EXPECT_EQ(read.logs[1].typeCode, component.logs[1].typeCode ^ (0xFF << (8 * i)));
      }
    }
  }
  // The log is not cleared in the loop, so this one check covers every flip.
  EXPECT_EQ(LoggedText(), "");
}

// A stream of a stream header (and, for a file name, a file header) with one field set.
HRESULT ReadWithField(const std::string& what, uint32_t value) {
  StreamHeader stream;
  stream.signature = kStreamSignature;
  stream.layoutVersion = kLayoutVersion;
  // Fields that are not under test get values that fit the bytes below: one file, and names of 2
  // units.
  stream.fileCount = what == "file count" ? value : 1;
  stream.nameLength = what == "component name" ? value : 2;
  FileHeader file;
  file.signature = kFileSignature;
  file.nameLength = what == "file name" ? value : 2;
  uint8_t streamBytes[StreamHeader::kSize];
  uint8_t fileBytes[FileHeader::kSize];
  Encode(stream, streamBytes);
  Encode(file, fileBytes);
  Bytes bytes(streamBytes, streamBytes + sizeof streamBytes);
  // The name "C" and its NUL as two UTF-16 units, low byte first.
  bytes.insert(bytes.end(), {u'C', 0, 0, 0});
  bytes.insert(bytes.end(), fileBytes, fileBytes + sizeof fileBytes);
  // With its name in place the first file element is complete, with a size of 0, so reading goes
  // on to a second header and finds the end there.
  if (what == "file count") bytes.insert(bytes.end(), {u'F', 0, 0, 0});
  Component read;
  MemorySource source(bytes);
  return ReadStream(source, &read);
}

TEST_F(Exchange55LayoutTest, NamesBeyondTheLimitAreInvalidDataAndCountsAreUnbounded) {
  const struct {
    const char* what;
    uint32_t value;
    HRESULT result;
    const char* line;
  } cases[] = {
      {"component name", 0, kHrReadFault, ""},  // a read of 0 bytes finds nothing
      {"component name", 32768, kHrReadFault, ""},
      {"component name", 32769, kHrInvalidData,
       "Backup component name length 32769 is more than 32768 units\n"},
      {"component name", 0x80000000, kEOutOfMemory, ""},
      {"file name", 0, kHrReadFault, ""},
      {"file name", 32769, kHrInvalidData,
       "Backup file name length 32769 is more than 32768 units\n"},
      {"file name", 0xFFFFFFFF, kEOutOfMemory, ""},
      // A huge count ends where the stream does.
      {"file count", 0xFFFFFFFF, kHrReadFault,
       "Unable to read log headers from backup file.\nError: (8007001e) test text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
    ClearLog();
    EXPECT_EQ(ReadWithField(c.what, c.value), c.result);
    EXPECT_EQ(LoggedText(), c.line);
  }
}

TEST_F(Exchange55LayoutTest, WriterRefusesNamesTheReaderWouldRefuse) {
  const struct {
    const char* what;
    size_t units;
    HRESULT result;
    const char* line;
  } cases[] = {
      {"component name", 32768, kSOk, ""},
      {"component name", 32769, kHrInvalidData,
       "Cannot back up component name length 32769, more than 32768 units\n"},
      {"file name", 32768, kSOk, ""},
      {"file name", 32769, kHrInvalidData,
       "Cannot back up file name length 32769, more than 32768 units\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.units));
    ClearLog();
    // The units in the table include the NUL, which the string adds itself.
    const std::u16string name(c.units - 1, u'n');
    const bool component = std::string(c.what) == "component name";
    MemorySink sink;
    // One of the two names is under test and the other is a single letter. The stream has no
    // database files, and its only file follows the log header.
    HRESULT hr = WriteStreamHeaderAndName(sink, component ? name.c_str() : u"C", 0);
    const size_t before = sink.bytes().size();
    if (Succeeded(hr)) hr = WriteLogHeader(sink, 1);
    if (Succeeded(hr)) hr = WriteFileHeaderAndName(sink, 0x20, component ? u"F" : name.c_str(), 0);
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(LoggedText(), c.line);
    if (Succeeded(hr)) {
      EXPECT_EQ(ReadBack(sink.bytes()), kSOk);  // what the writer accepts reads back
    } else if (component) {
      EXPECT_TRUE(sink.bytes().empty());
    } else {
      // The 8 bytes are the log header, which was written before the file name was refused.
      EXPECT_EQ(sink.bytes().size(), before + 8);  // nothing of the refused element
    }
  }
}

TEST_F(Exchange55LayoutTest, AFailedWriteIsPassedUpUnchanged) {
  // There is room for the 16 bytes of the header and none for the name, so the second write fails.
  MemorySink headerOnly(16);
  EXPECT_EQ(WriteStreamHeaderAndName(headerOnly, u"Exchange DS Database", 0), kHrWriteFault);
  // One byte less than a file header needs.
  MemorySink short_(23);
  EXPECT_EQ(WriteFileHeaderAndName(short_, 1, u"F", 5), kHrWriteFault);
  MemorySink none(0);
  EXPECT_EQ(WriteLogHeader(none, 0), kHrWriteFault);
}

TEST(Exchange55PieceTest, FileBytesMoveInPiecesOfAtMost65536) {
  const struct {
    uint64_t remaining;
    uint32_t piece;
  } cases[] = {{1, 1}, {65535, 65535}, {65536, 65536}, {65537, 65536}, {uint64_t{1} << 40, 65536}};
  for (const auto& c : cases) EXPECT_EQ(NextPieceSize(c.remaining), c.piece) << c.remaining;
}

}  // namespace
}  // namespace tarvex::exchange55
