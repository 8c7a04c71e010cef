/*
 * Runs one sequence of reads over the same six bytes, from memory and from a temporary file, so
 * that both sources must agree on counts, errors and offset. The order matters, as each read
 * starts where the last one stopped. A separate test writes past a memory sink's capacity.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "format/memory_bytes.h"
#include "format/stdio_source.h"

namespace tarvex {
namespace {

// Both sources keep the full-read contract that the layout readers rely on.
void ExpectFullReadContract(ByteSource& source) {
  uint8_t buffer[8] = {};
  // A value no read here gives, so the zero below proves that a failing Read sets the count too.
  uint32_t read = 99;
  EXPECT_EQ(source.Read(buffer, 0, &read), kHrReadFault);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(source.Read(buffer, 4, &read), kSOk);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(source.Read(buffer, 8, &read), kSOk);  // cut short by the end: the 2 left
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(buffer[1], 6);
  EXPECT_EQ(source.Read(buffer, 1, &read), kHrReadFault);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(source.Offset(), 6u);
}

const std::vector<uint8_t> kSix = {1, 2, 3, 4, 5, 6};

TEST(ByteSourcesTest, MemorySourceFillsRequestsUntilItsBytesRunOut) {
  MemorySource source(kSix);
  ExpectFullReadContract(source);
}

TEST(ByteSourcesTest, StdioSourceFillsRequestsUntilTheFileEnds) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(kSix.data(), 1, kSix.size(), file.get()), kSix.size());
  std::rewind(file.get());
  StdioSource source(file.get());
  ExpectFullReadContract(source);
}

TEST(ByteSourcesTest, MemorySinkKeepsWhatFitsAndFailsTheShortWrite) {
  MemorySink sink(5);
  EXPECT_EQ(sink.WriteExact(kSix.data(), 3), kSOk);
  // Three of five bytes are taken, so 1 and 2 still fit; the failed call counts as a write.
  EXPECT_EQ(sink.WriteExact(kSix.data(), 3), kHrWriteFault);
  EXPECT_EQ(sink.bytes(), (std::vector<uint8_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(sink.writes(), 2u);
}

}  // namespace
}  // namespace tarvex
