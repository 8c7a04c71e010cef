#include "simulator/block_file.h"

#include <cstdint>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scoped_temp_dir.h"

namespace tarvex::sim {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pieces that straddle blocks, pieces larger than a block, the end (also at a block's end).
TEST(BlockFile, ReadsDeliverTheFileInAnyPiecesAndFewerOnlyAtTheEnd) {
  ScopedTempDir dir;
  for (size_t size : {(BlockFile::kBlocks + 2) * BlockFile::kBlockSize + 12345,
                      2 * BlockFile::kBlockSize, size_t{0}}) {
    const std::vector<uint8_t> bytes = Counting(size);
    WriteFile(dir.path() / "f", bytes);
    for (size_t piece : {size_t{7000}, size_t{16384}, BlockFile::kBlockSize + 3}) {
      auto file = BlockFile::Open(dir.path() / "f", BlockFile::Mode::kRead);
      ASSERT_TRUE(file);
      std::vector<uint8_t> got, chunk(piece);
      for (;;) {
        size_t n = file->Read(chunk.data(), piece);
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < piece) break;
      }
      EXPECT_FALSE(file->Failed());
      EXPECT_EQ(got, bytes) << size << " in pieces of " << piece;
      EXPECT_EQ(file->Read(chunk.data(), piece), 0u);
    }
  }
}

// A file closed before it was read to its end (the client stopped early).
TEST(BlockFile, AFileReadOnlyInPartClosesAtOnce) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "f", Counting((BlockFile::kBlocks + 3) * BlockFile::kBlockSize));
  auto file = BlockFile::Open(dir.path() / "f", BlockFile::Mode::kRead);
  ASSERT_TRUE(file);
  std::vector<uint8_t> chunk(100);
  ASSERT_EQ(file->Read(chunk.data(), chunk.size()), chunk.size());
  EXPECT_EQ(chunk, Counting(100));
  file.reset();
}

TEST(BlockFile, WritesReachTheFileAtTheCloseAtTheLatest) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = Counting((BlockFile::kBlocks + 1) * BlockFile::kBlockSize + 5000);
  auto file = BlockFile::Open(dir.path() / "f", BlockFile::Mode::kWrite);
  ASSERT_TRUE(file);
  for (size_t at = 0; at < bytes.size(); at += 3000) {
    ASSERT_TRUE(file->Write(bytes.data() + at, std::min<size_t>(3000, bytes.size() - at)));
  }
  ASSERT_TRUE(file->Write(bytes.data(), 0));
  ASSERT_TRUE(file->Close());
  std::ifstream in(dir.path() / "f", std::ios::binary);
  std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, bytes);
}

TEST(BlockFile, AWriteTheDiskRefusesFailsAtTheCloseWhenNoBlockFilledBefore) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto file = BlockFile::Open("/dev/full", BlockFile::Mode::kWrite);
  ASSERT_TRUE(file);
  const std::vector<uint8_t> bytes = Counting(1000);
  EXPECT_TRUE(file->Write(bytes.data(), bytes.size()));  // gathered, not yet written
  EXPECT_FALSE(file->Close());
}

TEST(BlockFile, AWriteTheDiskRefusesFailsALaterWriteOnceTheBlocksAreAllWaiting) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto file = BlockFile::Open("/dev/full", BlockFile::Mode::kWrite);
  ASSERT_TRUE(file);
  const std::vector<uint8_t> bytes = Counting(16384);
  bool failed = false;
  for (size_t written = 0; written <= (BlockFile::kBlocks + 1) * BlockFile::kBlockSize && !failed;
       written += bytes.size()) {
    failed = !file->Write(bytes.data(), bytes.size());
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(file->Close());
}

TEST(BlockFile, AMissingFileDoesNotOpenForReading) {
  ScopedTempDir dir;
  EXPECT_FALSE(BlockFile::Open(dir.path() / "none", BlockFile::Mode::kRead));
  EXPECT_FALSE(BlockFile::Open(dir.path() / "no" / "dir", BlockFile::Mode::kWrite));
}

}  // namespace
}  // namespace tarvex::sim
