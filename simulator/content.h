// The content of a simulated server's files: deterministic pseudo-random bytes drawn from the
// server's seed and the file's identity, so that a restored file can be checked without a
// copy. Any byte range can be produced on its own (counter-based, no state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvex::sim {

// The key of one file's content.
uint64_t ContentKey(uint64_t seed, std::string_view identity);

// Identities: a database file by its drive path in the description; a log by its series
// (directory and base name) and generation; a patch file by its drive path.
std::string DatabaseFileIdentity(std::string_view drivePath);
std::string LogIdentity(std::string_view directory, std::string_view baseName, uint32_t generation);
std::string PatchFileIdentity(std::string_view drivePath);

// Writes the bytes [offset, offset + size) of the content with `key` into `out`.
void FillContent(uint64_t key, uint64_t offset, void* out, size_t size);

// Creates (or replaces) `file` with `size` bytes of the content with `key`.
[[nodiscard]] bool WriteContentFile(const std::filesystem::path& file, uint64_t key, uint64_t size,
                                    std::string* error);

struct Comparison {
  enum class Status { kSame, kMissing, kNotAFile, kSizeDiffers, kContentDiffers, kUnreadable };
  Status status = Status::kSame;
  uint64_t sizeFound = 0;
  uint64_t firstDifference = 0;  // kContentDiffers: offset of the first byte that differs
};

// Compares `file` with `size` bytes of the content with `key`.
Comparison CompareWithContent(const std::filesystem::path& file, uint64_t key, uint64_t size);

// "same", "missing", "size 10 instead of 12", "differs from byte 4096"...
std::string Describe(const Comparison& comparison, uint64_t expectedSize);

}  // namespace tarvex::sim
