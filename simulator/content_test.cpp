#include "simulator/content.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex::sim {
namespace {

TEST(Content, AnyRangeEqualsTheSameBytesOfTheWhole) {
  uint64_t key = ContentKey(42, DatabaseFileIdentity("D:\\x\\priv1.edb"));
  std::vector<uint8_t> whole(1000);
  FillContent(key, 0, whole.data(), whole.size());
  for (uint64_t offset : {0u, 1u, 7u, 8u, 9u, 13u, 500u, 993u}) {
    for (size_t size : {0u, 1u, 3u, 7u, 8u, 15u}) {
      if (offset + size > whole.size()) continue;
      std::vector<uint8_t> part(size + 1, 0xEE);
      FillContent(key, offset, part.data(), size);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + size, whole.begin() + offset))
          << offset << "+" << size;
      EXPECT_EQ(part[size], 0xEE) << "wrote past the end";
    }
  }
}

TEST(Content, DependsOnSeedAndIdentityButNotOnCaseOfThePath) {
  EXPECT_NE(ContentKey(1, "a"), ContentKey(2, "a"));
  EXPECT_NE(ContentKey(1, "a"), ContentKey(1, "b"));
  EXPECT_EQ(ContentKey(1, DatabaseFileIdentity("D:\\X\\Priv1.EDB")),
            ContentKey(1, DatabaseFileIdentity("d:\\x\\priv1.edb")));
  EXPECT_NE(LogIdentity("C:\\l", "E00", 1), LogIdentity("C:\\l", "E00", 2));
}

TEST(Content, ComparisonFindsMissingShortAndChangedFiles) {
  ScopedTempDir dir;
  auto file = dir.path() / "sub" / "f.bin";
  std::string error;
  ASSERT_TRUE(WriteContentFile(file, 9, 70000, &error)) << error;
  EXPECT_EQ(CompareWithContent(file, 9, 70000).status, Comparison::Status::kSame);
  EXPECT_EQ(CompareWithContent(file, 10, 70000).status, Comparison::Status::kContentDiffers);
  Comparison size = CompareWithContent(file, 9, 70001);
  EXPECT_EQ(size.status, Comparison::Status::kSizeDiffers);
  EXPECT_EQ(size.sizeFound, 70000u);
  EXPECT_EQ(CompareWithContent(dir.path() / "none", 9, 1).status, Comparison::Status::kMissing);
  EXPECT_EQ(CompareWithContent(dir.path(), 9, 1).status, Comparison::Status::kNotAFile);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(65537);
    char c;
    f.seekg(65537);
    f.get(c);
    f.seekp(65537);
    f.put(static_cast<char>(c ^ 1));
  }
  Comparison changed = CompareWithContent(file, 9, 70000);
  EXPECT_EQ(changed.status, Comparison::Status::kContentDiffers);
  EXPECT_EQ(changed.firstDifference, 65537u);
  EXPECT_EQ(Describe(changed, 70000), "content differs from byte 65537");
}

}  // namespace
}  // namespace tarvex::sim
