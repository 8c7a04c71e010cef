// A server file that a conversation reads or writes in the client's small pieces, while a
// thread of its own moves it to and from the disk in large blocks: reads are served from
// blocks read ahead, writes gather in blocks written behind. So a piece costs the client one
// copy, and the disk's time overlaps the client's, as a real server's own I/O does.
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

class BlockFile {
 public:
  static constexpr size_t kBlockSize = 1024 * 1024;
  static constexpr size_t kBlocks = 3;  // read ahead or written behind at most
  enum class Mode { kRead, kWrite };

  // Null when the file cannot be opened (kWrite creates or empties it) or no thread can be
  // made for it. Throws std::bad_alloc.
  static std::unique_ptr<BlockFile> Open(const std::filesystem::path& path, Mode mode);
  // Closes without reporting: blocks gathered are written if they can be.
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Up to `count` bytes; fewer only at the end of the file or on an error (then Failed()).
  [[nodiscard]] size_t Read(void* out, size_t count);
  [[nodiscard]] bool Failed() const;
  // Takes all `count` bytes, or fails because an earlier block could not be written: that
  // shows at a later write, at the latest once kBlocks blocks wait, else at Close.
  [[nodiscard]] bool Write(const void* in, size_t count);
  // Writes what has gathered and closes; false when any write failed.
  [[nodiscard]] bool Close();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;    // bytes held
    size_t offset = 0;  // read: bytes already served
    bool last = false;  // read: the end of the file (or an error) follows
  };

  BlockFile(std::FILE* file, Mode mode);
  void Mover();                      // the thread's loop
  [[nodiscard]] Block* TakeFree();   // waits for one; null once stopped
  void Hand(Block* block);           // to the mover (write) or back for refill (read)
  void Stop();                       // ends and joins the mover; no lock held

  std::FILE* file_;
  Mode mode_;
  std::vector<Block> blocks_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> ready_;  // read: filled, in file order; write: to be written, in order
  std::deque<Block*> free_;   // read: to be filled; write: to be filled by the client
  bool stopping_ = false;
  bool ended_ = false;        // read: the mover reached the end (or an error)
  bool failed_ = false;       // a read or write of the disk failed
  Block* current_ = nullptr;  // the client's: being served (read) or filled (write)
  bool drained_ = false;      // read: the last block has been served
  std::thread mover_;
};

}  // namespace tarvex::sim
