/*
 * Builds small backups of both layouts in memory, runs the verifier over them whole, cut, altered
 * or extended, and compares the result code, the defect's offset and the visitor's calls. The
 * writers leave out the version word, so helpers put it in front and a writer's offset moves up by
 * 4. The fixture's visitor and result are shared by the runs of a test: the verifier resets the
 * result, but the visitor's lines pile up until they are cleared. Many expected offsets are fixed
 * numbers, so a changed sample name or size means working them out again.
 */
#include "format/stream_verifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/exchange55_writer.h"
#include "format/little_endian.h"
#include "format/log_file_name.h"
#include "format/memory_bytes.h"
#include "format/testing/exchange2000_stream.h"
#include "format/testing/file_names.h"
#include "platform/testing/scoped_test_directory.h"
#include "platform/unicode_text.h"

namespace tarvex {
namespace {

using exchange2000::testing::MultiString;
using exchange2000::testing::StorageGroup;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// What a check reported, one line per call.
class RecordingVisitor : public StreamVisitor {
 public:
  HRESULT OnStorageGroup(std::u16string_view service, std::u16string_view instance,
                         uint32_t databaseCount) override {
    return Add("group " + Utf16ToUtf8(service) + " | " + Utf16ToUtf8(instance) + " " +
               std::to_string(databaseCount));
  }
  HRESULT OnDatabase(std::u16string_view name, const std::array<uint8_t, 16>& guid,
                     uint32_t fileCount) override {
    return Add("database " + Utf16ToUtf8(name) + " guid[0]=" + std::to_string(guid[0]) + " " +
               std::to_string(fileCount));
  }
  HRESULT OnLogList(uint32_t logCount) override {
    return Add("log list " + std::to_string(logCount));
  }
  HRESULT OnComponent(std::u16string_view component, uint32_t fileCount) override {
    return Add("component " + Utf16ToUtf8(component) + " " + std::to_string(fileCount));
  }
  HRESULT OnLogCount(uint32_t logCount) override {
    return Add("log count " + std::to_string(logCount));
  }
  HRESULT OnFile(const VerifiedFile& file) override {
    return Add(std::string(file.role == FileRole::kDatabase ? "file " : "log ") +
               Utf16ToUtf8(file.name) + " " + std::to_string(file.size) + " @" +
               std::to_string(file.offset) + " db" + std::to_string(file.database) + " type" +
               std::to_string(file.typeCode));
  }

  std::vector<std::string> lines;
  // The result of the call that makes the line count reach failAfter.
  size_t failAfter = 0;
  HRESULT failure = kSOk;

 private:
  HRESULT Add(std::string line) {
    lines.push_back(std::move(line));
    // The line is added before the count is compared, so failAfter 2 fails the second call, with
    // two lines recorded. The default of 0 never matches, because the count is at least 1 here.
    return lines.size() == failAfter ? failure : kSOk;
  }
};

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 11);
  return bytes;
}

// Puts the word in front in little-endian order; what was at offset 0 of the rest is at 4 in the
// stream, where the first header lies in both layouts.
Bytes WithVersionWord(uint32_t word, const Bytes& rest) {
  Bytes bytes(4 + rest.size());
  PutLe32(bytes.data(), word);
  std::copy(rest.begin(), rest.end(), bytes.begin() + 4);
  return bytes;
}

Bytes Exchange2000Stream(const StorageGroup& group) {
  return WithVersionWord(2000, exchange2000::testing::WriteStream(group).bytes);
}

struct File55 {
  uint16_t typeCode;
  std::u16string name;
  Bytes bytes;
};

struct Component55 {
  std::u16string name = u"Exchange MDB Database";
  std::vector<File55> databases;
  std::vector<File55> logs;
};

// Two database files (65537 and 0 bytes) and two log files.
Component55 SmallComponent() {
  Component55 component;
  component.databases = {{0x0002, u"C:\\exchsrvr\\mdbdata\\priv.edb", Pattern(65537, 1)},
                         {0x0004, u"C:\\exchsrvr\\mdbdata\\pub.edb", {}}};
  component.logs = {{0x0021, u"C:\\exchsrvr\\mdbdata\\EDB0000A.LOG", Pattern(30, 7)},
                    {0x0021, u"C:\\exchsrvr\\mdbdata\\EDB0000B.LOG", Pattern(1, 9)}};
  return component;
}

// Returns void and takes the sink by reference because ASSERT_EQ leaves a function with a plain
// return. A failure ends just this function; the caller goes on.
void WriteFiles55(MemorySink& sink, const std::vector<File55>& files) {
  for (const File55& file : files) {
    ASSERT_EQ(exchange55::WriteFileHeaderAndName(sink, file.typeCode, file.name.c_str(),
                                                 file.bytes.size()),
              kSOk);
    if (!file.bytes.empty()) {
      ASSERT_EQ(sink.WriteExact(file.bytes.data(), static_cast<uint32_t>(file.bytes.size())), kSOk);
    }
  }
}

Bytes Exchange55Stream(const Component55& component) {
  MemorySink sink;
  // A function that returns a value can't use ASSERT_EQ, so a failed write is recorded and the
  // stream is still returned. The order of these calls is the order of the elements in the stream.
  EXPECT_EQ(exchange55::WriteStreamHeaderAndName(sink, component.name.c_str(),
                                                 static_cast<uint32_t>(component.databases.size())),
            kSOk);
  WriteFiles55(sink, component.databases);
  EXPECT_EQ(exchange55::WriteLogHeader(sink, static_cast<uint32_t>(component.logs.size())), kSOk);
  WriteFiles55(sink, component.logs);
  return WithVersionWord(55, sink.bytes());
}

// Fails with `failure` once `failAt` bytes have been delivered; delivers at most `piece`
// bytes a call, so reads run through the piece boundaries the checks must not care about.
class TestSource : public ByteSource {
 public:
  explicit TestSource(Bytes bytes, size_t failAt = SIZE_MAX, HRESULT failure = kEFail,
                      uint32_t piece = UINT32_MAX)
      : bytes_(std::move(bytes)), failAt_(failAt), failure_(failure), piece_(piece) {}

 protected:
  // Adds to *read instead of setting it, so it has to be 0 on entry. piece_ caps a single turn of
  // the loop, which goes on until the request is full, the data ends or the failure point is
  // reached.
  HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (*read < count) {
      // Tested before the end of the data, so that failAt_ equal to the size gives the failure and
      // not a clean end. Bytes copied before the failure stay counted in *read.
      if (position_ == failAt_) return failure_;
      if (position_ == bytes_.size()) break;
      size_t n = std::min<size_t>({count - *read, bytes_.size() - position_, piece_});
      // The copy stops exactly at the failure point, or the equality test above would be stepped
      // over: at position 4 with failAt_ 10, a request for 20 bytes copies at most 6 before it
      // fails.
      if (failAt_ > position_) n = std::min(n, failAt_ - position_);
      std::copy_n(bytes_.data() + position_, n, out + *read);
      position_ += n;
      *read += static_cast<uint32_t>(n);
    }
    return *read == 0 ? kHrReadFault : kSOk;
  }

 private:
  Bytes bytes_;
  size_t position_ = 0;
  size_t failAt_;
  HRESULT failure_;
  uint32_t piece_;
};

class StreamVerifierTest : public ::testing::Test {
 protected:
  // The source points into `bytes` without copying them, so they must live until the check
  // returns, as a temporary argument does. Each call reads from offset 0 and overwrites check_,
  // while visitor_ keeps the lines of earlier calls.
  HRESULT Verify(const Bytes& bytes) {
    MemorySource source(bytes.data(), bytes.size());
    return VerifyStream(source, Os::Default(), visitor_, &check_);
  }

  tarvex::testing::ScopedTestDirectory directory_;
  RecordingVisitor visitor_;
  StreamCheck check_;
};

TEST_F(StreamVerifierTest, SoundExchange2000StreamIsReportedElementByElement) {
  const Bytes bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());

  EXPECT_EQ(Verify(bytes), kSOk);

  EXPECT_FALSE(check_.defect);
  EXPECT_EQ(check_.message, "");
  EXPECT_EQ(check_.versionWord, 2000u);
  EXPECT_EQ(check_.length, bytes.size());
  // An assertion, since the indexing below would run out of range on a short list. The nine are
  // the group, two databases, three database files, the log list and two logs; both database
  // records are reported before the first file.
  ASSERT_EQ(visitor_.lines.size(), 9u);
  EXPECT_EQ(visitor_.lines[0], "group Microsoft Information Store | First Storage Group 2");
  EXPECT_EQ(visitor_.lines[1], "database Mailbox Store (SERVER) guid[0]=1 2");
  EXPECT_EQ(visitor_.lines[2], "database Public Folder Store guid[0]=160 1");
  EXPECT_THAT(visitor_.lines[3], ::testing::StartsWith("file C:\\mdbdata\\priv1.edb 16385 @"));
  EXPECT_THAT(visitor_.lines[4], ::testing::StartsWith("file C:\\mdbdata\\priv1.stm 0 @"));
  EXPECT_THAT(visitor_.lines[5], ::testing::StartsWith("file C:\\mdbdata\\pub1.edb 1 @"));
  EXPECT_THAT(visitor_.lines[5], ::testing::EndsWith(" db1 type0"));
  EXPECT_EQ(visitor_.lines[6], "log list 2");
  EXPECT_THAT(visitor_.lines[7], ::testing::StartsWith("log C:\\mdbdata\\E0000001.log 40 @"));
  EXPECT_THAT(visitor_.lines[8], ::testing::StartsWith("log C:\\mdbdata\\E00.log 7 @"));
}

// With no databases, the log header follows the names at 32 and takes 8 bytes. The list is the 12
// characters of the path, its NUL and the closing NUL: 14 units or 28 bytes, so 40 to 68. The
// log's file header begins there and takes 16 bytes before the 3 of its content, 87 in all.
TEST_F(StreamVerifierTest, FileOffsetsAreThoseOfTheirFileHeaders) {
  StorageGroup group;
  group.service = u"S";  // stream header 4..24, names 24..28 and 28..32
  group.instance = u"I";
  group.logList = MultiString({u"C:\\L\\E00.log"});  // log header at 32, list 40..68
  group.logs = {Pattern(3, 1)};
  EXPECT_EQ(Verify(Exchange2000Stream(group)), kSOk);
  EXPECT_EQ(visitor_.lines.back(), "log C:\\L\\E00.log 3 @68 db0 type0");
  EXPECT_EQ(check_.length, 68u + 16 + 3);
}

// The offsets follow from a 24-byte file header, then the name with its NUL, then the content. For
// priv.edb that is 64 + 24 + 58 + 65537 = 65683, where pub.edb begins; pub.edb adds 24 + 56 + 0,
// and the 8-byte log header at 65763 puts the first log at 65771. Type codes are printed in
// decimal, so 0x21 shows as 33.
TEST_F(StreamVerifierTest, SoundExchange55StreamIsReportedWithTypeCodes) {
  const Bytes bytes = Exchange55Stream(SmallComponent());

  EXPECT_EQ(Verify(bytes), kSOk);

  EXPECT_FALSE(check_.defect);
  EXPECT_EQ(check_.versionWord, 55u);
  EXPECT_EQ(check_.length, bytes.size());
  // Stream header 4..20, name 20..64, first file header at 64.
  EXPECT_EQ(visitor_.lines, (std::vector<std::string>{
                                "component Exchange MDB Database 2",
                                "file C:\\exchsrvr\\mdbdata\\priv.edb 65537 @64 db0 type2",
                                "file C:\\exchsrvr\\mdbdata\\pub.edb 0 @65683 db0 type4",
                                "log count 2",
                                "log C:\\exchsrvr\\mdbdata\\EDB0000A.LOG 30 @65771 db0 type33",
                                "log C:\\exchsrvr\\mdbdata\\EDB0000B.LOG 1 @65891 db0 type33",
                            }));
}

TEST_F(StreamVerifierTest, LogsOnlyAndEmptyStreamsOfBothLayoutsAreSound) {
  StorageGroup logsOnly = exchange2000::testing::SmallStorageGroup();
  // The database records stay, each with an empty file list, so the stream has databases without
  // files.
  for (auto& database : logsOnly.databases) {
    database.fileList = MultiString({});
    database.files.clear();
  }
  StorageGroup nothing;
  nothing.service = u"S";
  nothing.instance = u"I";
  nothing.logList = MultiString({});
  Component55 logs55 = SmallComponent();
  logs55.databases.clear();
  Component55 empty55;
  empty55.name = u"Exchange DS Database";

  for (const Bytes& bytes : {Exchange2000Stream(logsOnly), Exchange2000Stream(nothing),
                             Exchange55Stream(logs55), Exchange55Stream(empty55)}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(Verify(bytes), kSOk) << check_.message;
    EXPECT_EQ(check_.length, bytes.size());
  }
}

TEST_F(StreamVerifierTest, ReadsThroughAnyPieceBoundaries) {
  for (const Bytes& bytes : {Exchange2000Stream(exchange2000::testing::SmallStorageGroup()),
                             Exchange55Stream(SmallComponent())}) {
    for (uint32_t piece : {1u, 3u, 4096u}) {
      TestSource source(bytes, SIZE_MAX, kEFail, piece);
      RecordingVisitor visitor;
      EXPECT_EQ(VerifyStream(source, Os::Default(), visitor, &check_), kSOk) << check_.message;
      EXPECT_EQ(check_.length, bytes.size());
    }
  }
}

TEST_F(StreamVerifierTest, EveryTruncationIsADefectWhereTheDataEnds) {
  for (const Bytes& whole : {Exchange2000Stream(exchange2000::testing::SmallStorageGroup()),
                             Exchange55Stream(SmallComponent())}) {
    // Starts at 1 because an empty stream has a message of its own. Cuts between two elements are
    // included, where the last element is whole but the stream isn't. The Exchange 5.5 sample has
    // 65982 bytes, which makes 65981 cuts, so the assertions stop at the first wrong one instead
    // of listing thousands.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      const Bytes bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
      ASSERT_EQ(Verify(bytes), kHrReadFault) << cut;
      ASSERT_TRUE(check_.defect) << cut;
      ASSERT_EQ(check_.offset, cut) << check_.message;
      ASSERT_THAT(check_.message, HasSubstr("ends at byte " + std::to_string(cut)));
    }
  }
}

TEST_F(StreamVerifierTest, TruncatedFileNamesTheFileAndTheBytesThere) {
  const Bytes whole = Exchange55Stream(SmallComponent());
  // priv.edb: file header at 64, name 88..146, bytes from 146.
  const Bytes bytes(whole.begin(), whole.begin() + 146 + 1000);
  EXPECT_EQ(Verify(bytes), kHrReadFault);
  EXPECT_EQ(check_.offset, 1146u);
  EXPECT_EQ(check_.message,
            "the stream ends at byte 1146, in the bytes of \"C:\\exchsrvr\\mdbdata\\priv.edb\" "
            "(its file element begins at byte 64; 1000 of its 65537 bytes are there)");
}

TEST_F(StreamVerifierTest, EmptyInputAndUnknownVersionWordAreDefectsAtByteZero) {
  EXPECT_EQ(Verify({}), kHrReadFault);
  EXPECT_TRUE(check_.defect);
  EXPECT_EQ(check_.offset, 0u);
  EXPECT_EQ(check_.message, "the stream is empty: not even a version word");

  // The word is kept in the result before it is compared, so an unknown one can still be shown.
  // 0x12345678 is 305419896 in decimal, and the message has both forms.
  EXPECT_EQ(Verify(WithVersionWord(0x12345678, Pattern(40, 1))), kHrInvalidData);
  EXPECT_TRUE(check_.defect);
  EXPECT_EQ(check_.offset, 0u);
  EXPECT_THAT(check_.message, HasSubstr("unknown version word 305419896 (12345678)"));
  EXPECT_EQ(check_.versionWord, 0x12345678u);
}

// Each header's signature, flipped bit by bit in each byte: the defect is the header, at
// its first byte, with the code the restore would give.
TEST_F(StreamVerifierTest, EverySignatureFlipIsADefectAtItsHeader) {
  const exchange2000::testing::WrittenStream written =
      exchange2000::testing::WriteStream(exchange2000::testing::SmallStorageGroup());
  const Bytes stream2000 = WithVersionWord(2000, written.bytes);
  size_t signatures = 0;
  for (const auto& field : written.fields) {
    if (field.name.find("signature") == std::string::npos) continue;
    ++signatures;
    for (size_t byte = 0; byte < 4; ++byte) {
      Bytes bytes = stream2000;
      // The writer's field offsets don't count the version word, hence the 4. One bit of one byte
      // is changed at a time, on a fresh copy, which gives 9 fields times 4 bytes, 36 streams.
      bytes[4 + field.offset + byte] ^= 0x10;
      ASSERT_EQ(Verify(bytes), kEFail) << field.name;
      ASSERT_TRUE(check_.defect);
      ASSERT_EQ(check_.offset, 4 + field.offset) << field.name << ": " << check_.message;
      ASSERT_THAT(check_.message, HasSubstr("at byte " + std::to_string(4 + field.offset)));
    }
  }
  // Guards the loop itself: if the writer's field names changed, no field would match and the loop
  // would pass without a single check.
  EXPECT_EQ(signatures, 9u);  // stream, 2 databases, 4 files, log header, 2 logs

  // Exchange 5.5: stream header at 4, file headers at 64 and 65683, log header at 65763,
  // log file headers at 65771 and 65891.
  const Bytes stream55 = Exchange55Stream(SmallComponent());
  for (size_t at : {4u, 64u, 65683u, 65763u, 65771u, 65891u}) {
    Bytes bytes = stream55;
    bytes[at + 1] ^= 0x01;
    ASSERT_EQ(Verify(bytes), kHrFileCorrupt) << at;
    ASSERT_EQ(check_.offset, at) << check_.message;
  }
}

TEST_F(StreamVerifierTest, TheOtherLayoutsSignaturesAreDefects) {
  // 2000 is 0x07D0, so in little-endian order the first two bytes are D0 07, and the upper two are
  // 0 already. The version word alone picks the layout, and the first header, at 4, then fails
  // with that layout's own code: kEFail for Exchange 2000, kHrFileCorrupt for Exchange 5.5.
  Bytes bytes = Exchange55Stream(SmallComponent());
  bytes[0] = 0xD0;  // version word 2000 over an Exchange 5.5 stream header
  bytes[1] = 0x07;
  EXPECT_EQ(Verify(bytes), kEFail);
  EXPECT_EQ(check_.offset, 4u);
  EXPECT_THAT(check_.message, HasSubstr("signature 4b4142ff and layout version 2"));

  bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  bytes[0] = 55;
  bytes[1] = 0;
  EXPECT_EQ(Verify(bytes), kHrFileCorrupt);
  EXPECT_EQ(check_.offset, 4u);
}

TEST_F(StreamVerifierTest, AnyByteAfterTheLastLogFileIsADefectThere) {
  for (const Bytes& whole : {Exchange2000Stream(exchange2000::testing::SmallStorageGroup()),
                             Exchange55Stream(SmallComponent())}) {
    Bytes bytes = whole;
    bytes.push_back(0);
    EXPECT_EQ(Verify(bytes), kExtraData);
    EXPECT_TRUE(check_.defect);
    EXPECT_EQ(check_.offset, whole.size());
    EXPECT_EQ(check_.message,
              "data follows the last log file, from byte " + std::to_string(whole.size()));
  }
}

// A length that disagrees with what it stores has the reader out of step with the writer;
// the check names the element whose length is wrong.
TEST_F(StreamVerifierTest, LengthsOutOfStepWithTheirTextAreDefectsAtTheText) {
  const Bytes stream2000 = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  struct Case {
    const char* what;
    size_t lengthField;  // offset of a 32-bit length in the stream
    int32_t delta;
    // Where the element itself begins, not its length field: the file list is at 148 + 2 * 24 =
    // 196, after the 24 units of the database name.
    size_t textAt;
    const char* message;
  };
  // Stream header 4..24: service name length at 12 (28 units, 24..80), instance name length
  // at 16 (20 units, 80..120); database header 120..148, name length at 140, list at 144.
  const Case cases[] = {
      {"service name +1", 12, 1, 24, "service name at byte 24: length 29"},
      {"service name -1", 12, -1, 24, "service name at byte 24: length 27"},
      {"instance name +1", 16, 1, 80, "instance name at byte 80: length 21"},
      {"database name +1", 140, 1, 148, "name of database record 1 at byte 148: length 25"},
      {"file list -1", 144, -1, 196,
       "file list of database \"Mailbox Store (SERVER)\" at byte 196"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = stream2000;
    const uint32_t length = GetLe32(bytes.data() + c.lengthField);
    // Adding the cast delta wraps as meant: -1 becomes 0xFFFFFFFF, and 28 + 0xFFFFFFFF is 27 in 32
    // bits. One unit more takes in the first unit of what follows, one less leaves the last NUL
    // behind; either way the expected offset is that of the altered element, not of a later one.
    PutLe32(bytes.data() + c.lengthField, length + static_cast<uint32_t>(c.delta));
    EXPECT_EQ(Verify(bytes), kHrInvalidData);
    EXPECT_TRUE(check_.defect);
    EXPECT_EQ(check_.offset, c.textAt);
    EXPECT_THAT(check_.message, HasSubstr(c.message));
  }

  // Exchange 5.5: the component name length at 16 (22 units, 20..64).
  Bytes bytes = Exchange55Stream(SmallComponent());
  PutLe32(bytes.data() + 16, 23);
  EXPECT_EQ(Verify(bytes), kHrInvalidData);
  EXPECT_EQ(check_.offset, 20u);
  EXPECT_THAT(check_.message, HasSubstr("component name at byte 20: length 23"));
}

TEST_F(StreamVerifierTest, LengthsBeyondTheReadersLimitsAndZeroLengthsAreDefects) {
  Bytes bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  // A count is refused at the header that holds it, 4, and not at its own field at 20. A name's
  // length is refused at the name, 24, though its field is at 12.
  PutLe32(bytes.data() + 20, 1025);  // database count
  EXPECT_EQ(Verify(bytes), kHrInvalidData);
  EXPECT_EQ(check_.offset, 4u);
  EXPECT_THAT(check_.message, HasSubstr("1025 databases, more than 1024"));

  bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  PutLe32(bytes.data() + 12, 32769);  // service name length
  EXPECT_EQ(Verify(bytes), kHrInvalidData);
  EXPECT_EQ(check_.offset, 24u);

  bytes = Exchange55Stream(SmallComponent());
  // Even an empty name takes 1 unit, its NUL, so 0 is no length. The code is that of a stream cut
  // short, and the message tells the two apart.
  PutLe32(bytes.data() + 16, 0);  // component name length
  EXPECT_EQ(Verify(bytes), kHrReadFault);
  EXPECT_TRUE(check_.defect);
  EXPECT_EQ(check_.offset, 20u);
  EXPECT_THAT(check_.message, HasSubstr("length 0"));
}

// A length whose byte size does not fit 32 bits is one no buffer is made for: the restore
// fails with 0x8007000E as for memory, and the check names it as the stream's defect there.
TEST_F(StreamVerifierTest, LengthsOfTwoToTheThirtyFirstUnitsAndMoreAreDefectsAtTheirText) {
  const Bytes stream2000 = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  const Bytes stream55 = Exchange55Stream(SmallComponent());
  struct Case {
    const char* what;
    const Bytes* stream;
    size_t lengthField;
    size_t textAt;
  };
  // Offsets as in LengthsOutOfStepWithTheirTextAreDefectsAtTheText; the 5.5 file name
  // length is at 64 + 20, its name from 88.
  const Case cases[] = {
      {"service name", &stream2000, 12, 24},    {"instance name", &stream2000, 16, 80},
      {"database name", &stream2000, 140, 148}, {"file list", &stream2000, 144, 196},
      {"component name", &stream55, 16, 20},    {"file name", &stream55, 84, 88},
  };
  for (const Case& c : cases) {
    // At two bytes a unit, 0x80000000 units are 2^32 bytes, which is 0 when kept in 32 bits, and
    // 0xFFFFFFFF units would wrap to 0xFFFFFFFE. Both ends of the range are tried on each length.
    for (uint32_t length : {0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(length));
      Bytes bytes = *c.stream;
      PutLe32(bytes.data() + c.lengthField, length);
      EXPECT_EQ(Verify(bytes), kEOutOfMemory);
      // VerifyStream returns the same code when it runs out of memory itself; the defect flag
      // tells a wrong length from that.
      EXPECT_TRUE(check_.defect);
      EXPECT_EQ(check_.offset, c.textAt);
      EXPECT_THAT(check_.message, HasSubstr("length " + std::to_string(length) +
                                            " units, more than a stream holds"));
    }
  }
}

// The name's stored length counts the name, its NUL and the list's closing NUL: a length
// that matches while the last unit is text is not a name as a backup writes it.
TEST_F(StreamVerifierTest, ADatabaseNameWhoseLastUnitIsNotNulIsADefect) {
  Bytes bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  // The first database name, "Mailbox Store (SERVER)" with its two NULs: 24 units from 148.
  ASSERT_EQ(GetLe32(bytes.data() + 140), 24u);
  ASSERT_EQ(GetLe16(bytes.data() + 148 + 2 * 23), 0u);
  // Unit 23 is the last of 24, at byte 148 + 46 = 194. The length field is left alone and still
  // matches, so the last unit by itself has to give the defect. X is the 0058 in the message.
  PutLe16(bytes.data() + 148 + 2 * 23, u'X');
  EXPECT_EQ(Verify(bytes), kHrInvalidData);
  EXPECT_TRUE(check_.defect);
  EXPECT_EQ(check_.offset, 148u);
  EXPECT_THAT(check_.message,
              HasSubstr("name of database record 1 at byte 148: length 24, but its last unit is "
                        "0058"));
}

// The Exchange 2000 restore appends a log's own name to its log directory; a name that
// would go elsewhere is refused before any log is written, and so is the stream here.
TEST_F(StreamVerifierTest, LogNamesTheRestoreRefusesAreDefectsAtTheLogList) {
  for (const char16_t* name : {u"C:\\logs\\", u"C:\\logs\\.", u"..", u"C:\\logs\\..",
                               u"C:\\logs\\a/b.log", u"C:\\logs\\D:E00.log", u"D:E00.log"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    StorageGroup group;
    group.service = u"S";
    group.instance = u"I";
    group.logList = MultiString({u"C:\\logs\\E0000001.log", name});
    group.logs = {Pattern(2, 1), Pattern(2, 2)};
    // The fixture's lines pile up over the loop, and the count below is for this stream alone: the
    // storage group is reported, the log list isn't.
    visitor_.lines.clear();
    EXPECT_EQ(Verify(Exchange2000Stream(group)), kHrInvalidName);
    EXPECT_TRUE(check_.defect);
    EXPECT_EQ(check_.offset, 40u);  // the list, after the log header at 32
    EXPECT_EQ(visitor_.lines.size(), 1u) << "no log file is reached";
  }
}

// What the restores refuse of a log name that Windows would alias: the Exchange 2000 log
// list as a whole, at the list; an Exchange 5.5 file of bit 0x20 at its name.
TEST_F(StreamVerifierTest, LogNamesThatWindowsWouldAliasAreDefects) {
  std::vector<std::vector<std::u16string>> lists;
  for (const std::u16string& name : testing::RefusedFileNames()) {
    lists.push_back({u"C:\\logs\\E0000001.log", u"C:\\logs\\" + name});
  }
  // The two own names meet in one log directory on a restore, so different drives and folders in
  // front don't keep them apart.
  for (const auto& [first, second] : testing::SameFileNames()) {
    lists.push_back({u"C:\\a\\" + first, u"D:\\b\\" + second});
  }
  for (const std::vector<std::u16string>& list : lists) {
    SCOPED_TRACE(Utf16ToUtf8(list[1]));
    StorageGroup group;
    group.service = u"S";
    group.instance = u"I";
    group.logList = MultiString(list);
    group.logs = {Pattern(2, 1), Pattern(2, 2)};
    visitor_.lines.clear();
    EXPECT_EQ(Verify(Exchange2000Stream(group)), kHrInvalidName);
    EXPECT_TRUE(check_.defect);
    EXPECT_EQ(check_.offset, 40u);
    EXPECT_THAT(check_.message, HasSubstr("\"" + Utf16ToUtf8(list[1]) + "\""));
    EXPECT_EQ(visitor_.lines.size(), 1u) << "no log file is reached";

    // Exchange 5.5: the second log; its header at 64 (after the name of the component), its
    // name at 88.
    Component55 component;
    component.logs = {{0x0021, list[0], Pattern(3, 1)}, {0x0022, list[1], Pattern(3, 2)}};
    // Log header 8, first file header 24, its name with the NUL, its 3 bytes, second file header
    // 24. For C:\logs\E0000001.log, 20 characters, that is 64 + 8 + 24 + 42 + 3 + 24 = 165.
    const size_t secondName = 64 + 8 + 24 + 2 * (list[0].size() + 1) + 3 + 24;
    visitor_.lines.clear();
    EXPECT_EQ(Verify(Exchange55Stream(component)), kHrInvalidName);
    EXPECT_TRUE(check_.defect);
    EXPECT_EQ(check_.offset, secondName);
    EXPECT_THAT(check_.message, HasSubstr("name of log file 2 at byte"));
    // Names come one by one in this layout, so the first log is reported before the second name is
    // read; the Exchange 2000 list is judged before any log.
    EXPECT_EQ(visitor_.lines.size(), 3u) << "the component, the log count and the first log";
  }
}

TEST_F(StreamVerifierTest, OrdinaryLogNamesAreSoundAndExactlyPlacedNamesAreNotChecked) {
  std::vector<std::u16string> list;
  Component55 component;
  for (const std::u16string& name : testing::AcceptedFileNames()) {
    list.push_back(u"C:\\logs\\" + name);
    component.logs.push_back({0x0021, u"C:\\logs\\" + name, Pattern(1, 1)});
  }
  StorageGroup group;
  group.service = u"S";
  group.instance = u"I";
  group.logList = MultiString(list);
  group.logs.assign(list.size(), Pattern(1, 1));
  EXPECT_EQ(Verify(Exchange2000Stream(group)), kSOk) << check_.message;
  EXPECT_EQ(Verify(Exchange55Stream(component)), kSOk) << check_.message;

  // Without bit 0x20 a file goes only to the place that its type code names.
  component = {};
  // The pair differs in case alone and would be refused as a repeat among logs; neither type code,
  // 1 or 2, has bit 0x20, so the names pass.
  component.databases = {{0x0001, u"C:\\db\\NUL.EDB", Pattern(1, 1)},
                         {0x0002, u"C:\\db\\nul.edb", Pattern(1, 2)}};
  EXPECT_EQ(Verify(Exchange55Stream(component)), kSOk) << check_.message;
}

TEST(LogFileNameTest, OwnNameIsWhatFollowsTheLastBackslash) {
  EXPECT_EQ(std::u16string(LogFileOwnName(u"C:\\a\\E00.log")), u"E00.log");
  EXPECT_EQ(std::u16string(LogFileOwnName(u"E00.log")), u"E00.log");
  EXPECT_EQ(std::u16string(LogFileOwnName(u"C:\\a\\")), u"");
  EXPECT_TRUE(IsAcceptableLogFileName(u"C:\\a\\E00.log"));
  EXPECT_TRUE(IsAcceptableLogFileName(u"E0000001.log"));
  // Leading dots alone don't get a name refused; . and .. are refused as whole names.
  EXPECT_TRUE(IsAcceptableLogFileName(u"C:\\a\\...log"));
  EXPECT_FALSE(IsAcceptableLogFileName(u""));
}

TEST_F(StreamVerifierTest, ASourceThatFailsIsAnErrorNotADefect) {
  for (const Bytes& bytes : {Exchange2000Stream(exchange2000::testing::SmallStorageGroup()),
                             Exchange55Stream(SmallComponent())}) {
    // Inside a header, a name, file bytes, and where the end check reads.
    for (size_t failAt :
         {size_t{0}, size_t{10}, size_t{30}, size_t{200}, bytes.size() - 1000, bytes.size()}) {
      // With failAt equal to the size, every file is read and the source fails when the verifier
      // asks whether anything follows, which must not pass for a clean end. Offsets 10 and 30 fall
      // in the stream header and the first name, and 200, for Exchange 5.5, in the bytes of
      // priv.edb from 146.
      TestSource source(bytes, failAt, kHrNotEnoughMemory);
      RecordingVisitor visitor;
      ASSERT_EQ(VerifyStream(source, Os::Default(), visitor, &check_), kHrNotEnoughMemory)
          << failAt;
      ASSERT_FALSE(check_.defect) << failAt;
      ASSERT_EQ(check_.offset, failAt);
      ASSERT_THAT(check_.message, HasSubstr("reading the stream failed at byte"));
    }
  }
}

TEST_F(StreamVerifierTest, AVisitorFailureStopsTheCheckAndIsReturnedUnchanged) {
  const Bytes bytes = Exchange2000Stream(exchange2000::testing::SmallStorageGroup());
  // The counts stand for the group, the first database, the first file, the log list and the last
  // log, so each kind of call that this layout makes is the failing one at least once. kEFail is
  // also the code of a wrong signature, so the defect flag has to stay false to tell them apart.
  for (size_t failAfter : {1u, 2u, 4u, 7u, 9u}) {
    RecordingVisitor visitor;
    visitor.failAfter = failAfter;
    visitor.failure = kEFail;
    MemorySource source(bytes.data(), bytes.size());
    EXPECT_EQ(VerifyStream(source, Os::Default(), visitor, &check_), kEFail);
    EXPECT_FALSE(check_.defect);
    EXPECT_EQ(visitor.lines.size(), failAfter);
  }
}

}  // namespace
}  // namespace tarvex
