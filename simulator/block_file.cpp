#include "simulator/block_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tarvex::sim {

std::unique_ptr<BlockFile> BlockFile::Open(const std::filesystem::path& path, Mode mode) {
  std::FILE* file = std::fopen(path.string().c_str(), mode == Mode::kRead ? "rb" : "wb");
  if (!file) return nullptr;
  std::setvbuf(file, nullptr, _IONBF, 0);  // whole blocks go straight to the disk
  std::unique_ptr<BlockFile> opened;
  try {
    opened.reset(new BlockFile(file, mode));
  } catch (...) {
    std::fclose(file);
    throw;
  }
  try {
    opened->mover_ = std::thread([f = opened.get()] { f->Mover(); });
  } catch (const std::system_error&) {
    return nullptr;  // the destructor closes the file
  }
  return opened;
}

BlockFile::BlockFile(std::FILE* file, Mode mode) : file_(file), mode_(mode), blocks_(kBlocks) {
  for (auto& b : blocks_) {
    b.bytes.reset(new char[kBlockSize]);
    free_.push_back(&b);
  }
}

BlockFile::~BlockFile() {
  if (file_) (void)Close();
}

void BlockFile::Mover() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (mode_ == Mode::kRead) {
      changed_.wait(lock, [&] { return !free_.empty() || stopping_; });
      if (stopping_) return;
      Block* b = free_.front();
      free_.pop_front();
      lock.unlock();
      size_t n = std::fread(b->bytes.get(), 1, kBlockSize, file_);
      bool error = std::ferror(file_) != 0;
      lock.lock();
      b->size = n;
      b->offset = 0;
      b->last = n < kBlockSize;
      if (error) failed_ = true;
      ready_.push_back(b);
      changed_.notify_all();
      if (b->last) return;
    } else {
      changed_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;  // stopping, and everything handed over is written
      Block* b = ready_.front();
      ready_.pop_front();
      bool skip = failed_;  // after a failure nothing more reaches the file
      lock.unlock();
      bool ok = skip || std::fwrite(b->bytes.get(), 1, b->size, file_) == b->size;
      lock.lock();
      if (!ok) failed_ = true;
      b->size = 0;
      free_.push_back(b);
      changed_.notify_all();
    }
  }
}

BlockFile::Block* BlockFile::TakeFree() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty() || stopping_; });
  if (free_.empty()) return nullptr;
  Block* b = free_.front();
  free_.pop_front();
  return b;
}

void BlockFile::Hand(Block* block) {
  std::lock_guard<std::mutex> lock(mutex_);
  (mode_ == Mode::kRead ? free_ : ready_).push_back(block);
  changed_.notify_all();
}

void BlockFile::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (mover_.joinable()) mover_.join();
}

size_t BlockFile::Read(void* out, size_t count) {
  if (mode_ != Mode::kRead || !file_) return 0;
  char* to = static_cast<char*>(out);
  size_t done = 0;
  while (done < count && !drained_) {
    if (!current_ || current_->offset == current_->size) {
      if (current_) {
        drained_ = current_->last;
        Hand(current_);
        current_ = nullptr;
        continue;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) break;
      current_ = ready_.front();
      ready_.pop_front();
      continue;
    }
    size_t n = std::min(count - done, current_->size - current_->offset);
    std::memcpy(to + done, current_->bytes.get() + current_->offset, n);
    current_->offset += n;
    done += n;
  }
  return done;
}

bool BlockFile::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !file_ || failed_;
}

bool BlockFile::Write(const void* in, size_t count) {
  if (mode_ != Mode::kWrite || !file_) return false;
  const char* from = static_cast<const char*>(in);
  size_t done = 0;
  while (done < count) {
    if (!current_ && !(current_ = TakeFree())) return false;
    size_t n = std::min(count - done, kBlockSize - current_->size);
    std::memcpy(current_->bytes.get() + current_->size, from + done, n);
    current_->size += n;
    done += n;
    if (current_->size == kBlockSize) {
      Hand(current_);
      current_ = nullptr;
    }
  }
  return !Failed();
}

bool BlockFile::Close() {
  if (!file_) return false;
  if (mode_ == Mode::kWrite && current_ && current_->size > 0) Hand(current_);
  current_ = nullptr;
  Stop();
  bool ok = !Failed() && std::ferror(file_) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace tarvex::sim
