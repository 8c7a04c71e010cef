#include "simulator/write_behind_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex::sim {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

std::vector<uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// More blocks than wait at once, pieces that straddle blocks, pieces larger than a block.
TEST(WriteBehindFile, EveryByteIsInTheFileOnceItIsClosed) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes =
      Counting((WriteBehindFile::kBlocks + 2) * WriteBehindFile::kBlockSize + 5000);
  for (size_t piece : {size_t{3000}, size_t{16384}, WriteBehindFile::kBlockSize + 7}) {
    auto file = WriteBehindFile::Create(dir.path() / "f");
    ASSERT_TRUE(file);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_TRUE(file->Write(bytes.data() + at, std::min(piece, bytes.size() - at)));
    }
    ASSERT_TRUE(file->Write(bytes.data(), 0));
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(Contents(dir.path() / "f"), bytes) << piece;
  }
}

TEST(WriteBehindFile, AFileLeftWithoutCloseIsStillWrittenWhole) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = Counting(WriteBehindFile::kBlockSize + 123);
  {
    auto file = WriteBehindFile::Create(dir.path() / "f");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(Contents(dir.path() / "f"), bytes);
}

TEST(WriteBehindFile, AnExistingFileIsEmptied) {
  ScopedTempDir dir;
  std::ofstream(dir.path() / "f") << "old content";
  auto file = WriteBehindFile::Create(dir.path() / "f");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Close());
  EXPECT_TRUE(Contents(dir.path() / "f").empty());
}

TEST(WriteBehindFile, AWriteTheDiskRefusesFailsTheCloseWhenNoBlockFilledBefore) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto file = WriteBehindFile::Create("/dev/full");
  ASSERT_TRUE(file);
  const std::vector<uint8_t> bytes = Counting(1000);
  EXPECT_TRUE(file->Write(bytes.data(), bytes.size()));  // gathered, not yet written
  EXPECT_FALSE(file->Close());
}

TEST(WriteBehindFile, AWriteTheDiskRefusesFailsALaterWriteOnceEveryBlockWaits) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto file = WriteBehindFile::Create("/dev/full");
  ASSERT_TRUE(file);
  const std::vector<uint8_t> bytes = Counting(16384);
  bool failed = false;
  for (size_t written = 0;
       written <= (WriteBehindFile::kBlocks + 1) * WriteBehindFile::kBlockSize && !failed;
       written += bytes.size()) {
    failed = !file->Write(bytes.data(), bytes.size());
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(file->Write(bytes.data(), bytes.size()));  // and every write after it
  EXPECT_FALSE(file->Close());
}

TEST(WriteBehindFile, APlaceThatCannotBeCreatedGivesNoFile) {
  ScopedTempDir dir;
  EXPECT_FALSE(WriteBehindFile::Create(dir.path() / "no" / "dir"));
}

}  // namespace
}  // namespace tarvex::sim
