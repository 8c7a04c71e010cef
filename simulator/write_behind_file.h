// A file that a restore conversation writes in the client's small pieces, while a thread of
// its own writes them to the disk in large blocks behind the client: a piece costs the client
// one copy, and the disk's time overlaps the client's, as a real server's own I/O does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvex::sim {

class WriteBehindFile {
 public:
  static constexpr size_t kBlockSize = 1024 * 1024;
  static constexpr size_t kBlocks = 3;  // filled or waiting to be written, at most

  // Creates or empties the file; null when it cannot be opened or no thread can be made for
  // it. Throws std::bad_alloc.
  static std::unique_ptr<WriteBehindFile> Create(const std::filesystem::path& path);
  // Closes without reporting: what was handed over is written if it can be.
  ~WriteBehindFile();
  WriteBehindFile(const WriteBehindFile&) = delete;
  WriteBehindFile& operator=(const WriteBehindFile&) = delete;

  // Takes all `count` bytes, or fails because an earlier block could not be written: that
  // shows at a later write, at the latest once every block waits, else at Close.
  [[nodiscard]] bool Write(const void* in, size_t count);
  // Writes what has gathered and closes; false when any write failed.
  [[nodiscard]] bool Close();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };

  explicit WriteBehindFile(std::FILE* file);
  void Writer();                    // the thread's loop
  [[nodiscard]] Block* TakeFree();  // waits for one; null once stopped
  void Hand(Block* block);          // to the writer, in file order
  [[nodiscard]] bool Failed() const;

  std::FILE* file_;
  std::vector<Block> blocks_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> full_;   // to be written, in file order
  std::deque<Block*> empty_;  // for the client to fill
  bool stopping_ = false;
  bool failed_ = false;       // a write of the disk failed: nothing more reaches the file
  Block* current_ = nullptr;  // the client's, being filled
  std::thread writer_;
};

}  // namespace tarvex::sim
