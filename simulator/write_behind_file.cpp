#include "simulator/write_behind_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tarvex::sim {

std::unique_ptr<WriteBehindFile> WriteBehindFile::Create(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return nullptr;
  std::setvbuf(file, nullptr, _IONBF, 0);  // whole blocks go straight to the disk
  std::unique_ptr<WriteBehindFile> created;
  try {
    created.reset(new WriteBehindFile(file));
  } catch (...) {
    std::fclose(file);
    throw;
  }
  try {
    created->writer_ = std::thread([f = created.get()] { f->Writer(); });
  } catch (const std::system_error&) {
    return nullptr;  // the destructor closes the file
  }
  return created;
}

WriteBehindFile::WriteBehindFile(std::FILE* file) : file_(file), blocks_(kBlocks) {
  for (auto& b : blocks_) {
    b.bytes.reset(new char[kBlockSize]);
    empty_.push_back(&b);
  }
}

WriteBehindFile::~WriteBehindFile() {
  if (file_) (void)Close();
}

void WriteBehindFile::Writer() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !full_.empty() || stopping_; });
    if (full_.empty()) return;  // stopping, and everything handed over is written
    Block* b = full_.front();
    full_.pop_front();
    bool skip = failed_;
    lock.unlock();
    bool ok = skip || std::fwrite(b->bytes.get(), 1, b->size, file_) == b->size;
    lock.lock();
    if (!ok) failed_ = true;
    b->size = 0;
    empty_.push_back(b);
    changed_.notify_all();
  }
}

WriteBehindFile::Block* WriteBehindFile::TakeFree() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !empty_.empty() || stopping_; });
  if (empty_.empty()) return nullptr;
  Block* b = empty_.front();
  empty_.pop_front();
  return b;
}

void WriteBehindFile::Hand(Block* block) {
  std::lock_guard<std::mutex> lock(mutex_);
  full_.push_back(block);
  changed_.notify_all();
}

bool WriteBehindFile::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool WriteBehindFile::Write(const void* in, size_t count) {
  if (!file_) return false;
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

bool WriteBehindFile::Close() {
  if (!file_) return false;
  if (current_ && current_->size > 0) Hand(current_);
  current_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  bool ok = !failed_ && std::ferror(file_) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace tarvex::sim
