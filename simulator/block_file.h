// A server file that a conversation reads or writes in the client's small pieces, moved to
// and from the disk in large blocks: reads are served from a block read ahead, writes gather
// in a block written when full and at the close. So a piece costs a copy, not a system call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace tarvex::sim {

class BlockFile {
 public:
  static constexpr size_t kBlockSize = 1024 * 1024;
  enum class Mode { kRead, kWrite };

  // Null when the file cannot be opened (kWrite creates or empties it).
  static std::unique_ptr<BlockFile> Open(const std::filesystem::path& path, Mode mode);
  // Closes without reporting: bytes still gathered are written if they can be.
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Up to `count` bytes; fewer only at the end of the file or on an error (then Failed()).
  [[nodiscard]] size_t Read(void* out, size_t count);
  [[nodiscard]] bool Failed() const;
  // Takes all `count` bytes, or fails: a failed write of an earlier block shows here at the
  // latest when a later block is written, else at Close.
  [[nodiscard]] bool Write(const void* in, size_t count);
  // Writes what has gathered and closes; false when any write failed.
  [[nodiscard]] bool Close();

 private:
  BlockFile(std::FILE* file, std::unique_ptr<char[]> buffer)
      : file_(file), buffer_(std::move(buffer)) {}
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer: lives as long as the stream
};

}  // namespace tarvex::sim
