#include "simulator/content.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "simulator/text.h"

namespace tarvex::sim {

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr size_t kChunk = 4u << 20;

// splitmix64's finaliser: a good bijective mix of one word.
inline uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline uint64_t Word(uint64_t key, uint64_t index) { return Mix(key + (index + 1) * kGolden); }

inline void StoreLittleEndian(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

uint64_t ContentKey(uint64_t seed, std::string_view identity) {
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : identity) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001B3ull;
  }
  return Mix(Mix(seed) ^ hash);
}

std::string DatabaseFileIdentity(std::string_view drivePath) { return "db:" + FoldCase(drivePath); }

std::string LogIdentity(std::string_view directory, std::string_view baseName,
                        uint32_t generation) {
  return "log:" + FoldCase(directory) + "|" + FoldCase(baseName) + "|" + std::to_string(generation);
}

std::string PatchFileIdentity(std::string_view drivePath) { return "patch:" + FoldCase(drivePath); }

void FillContent(uint64_t key, uint64_t offset, void* out, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(out);
  uint64_t index = offset / 8;
  size_t skip = static_cast<size_t>(offset % 8);
  if (skip != 0 && size > 0) {
    uint8_t word[8];
    StoreLittleEndian(word, Word(key, index++));
    size_t n = std::min(size, 8 - skip);
    std::memcpy(p, word + skip, n);
    p += n;
    size -= n;
  }
  size_t words = size / 8;
  for (size_t i = 0; i < words; ++i) {
    uint64_t w = Word(key, index + i);
    std::memcpy(p + 8 * i, &w, 8);  // little-endian hosts; the tail below keeps the byte order
  }
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < words; ++i) StoreLittleEndian(p + 8 * i, Word(key, index + i));
  }
  p += 8 * words;
  index += words;
  size -= 8 * words;
  if (size > 0) {
    uint8_t word[8];
    StoreLittleEndian(word, Word(key, index));
    std::memcpy(p, word, size);
  }
}

bool WriteContentFile(const std::filesystem::path& file, uint64_t key, uint64_t size,
                      std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  FilePtr f(std::fopen(file.string().c_str(), "wb"));
  if (!f) {
    *error = "cannot create " + file.string();
    return false;
  }
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
    FillContent(key, done, buffer.data(), n);
    if (std::fwrite(buffer.data(), 1, n, f.get()) != n) {
      *error = "cannot write " + file.string();
      return false;
    }
    done += n;
  }
  if (std::fclose(f.release()) != 0) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

Comparison CompareWithContent(const std::filesystem::path& file, uint64_t key, uint64_t size) {
  Comparison result;
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    result.status = Comparison::Status::kMissing;
    return result;
  }
  if (!std::filesystem::is_regular_file(status)) {
    result.status = Comparison::Status::kNotAFile;
    return result;
  }
  result.sizeFound = std::filesystem::file_size(file, ec);
  if (ec) {
    result.status = Comparison::Status::kUnreadable;
    return result;
  }
  if (result.sizeFound != size) {
    result.status = Comparison::Status::kSizeDiffers;
    return result;
  }
  FilePtr f(std::fopen(file.string().c_str(), "rb"));
  if (!f) {
    result.status = Comparison::Status::kUnreadable;
    return result;
  }
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, kChunk));
  std::vector<uint8_t> expected(chunk), found(chunk);
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
    if (std::fread(found.data(), 1, n, f.get()) != n) {
      result.status = Comparison::Status::kUnreadable;
      return result;
    }
    FillContent(key, done, expected.data(), n);
    if (std::memcmp(found.data(), expected.data(), n) != 0) {
      size_t i = 0;
      while (found[i] == expected[i]) ++i;
      result.status = Comparison::Status::kContentDiffers;
      result.firstDifference = done + i;
      return result;
    }
    done += n;
  }
  return result;
}

std::string Describe(const Comparison& c, uint64_t expectedSize) {
  switch (c.status) {
    case Comparison::Status::kSame: return "same";
    case Comparison::Status::kMissing: return "missing";
    case Comparison::Status::kNotAFile: return "not a file";
    case Comparison::Status::kUnreadable: return "unreadable";
    case Comparison::Status::kSizeDiffers:
      return "size " + std::to_string(c.sizeFound) + " instead of " + std::to_string(expectedSize);
    case Comparison::Status::kContentDiffers:
      return "content differs from byte " + std::to_string(c.firstDifference);
  }
  return "?";
}

}  // namespace tarvex::sim
