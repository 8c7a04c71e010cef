#include "simulator/block_file.h"

namespace tarvex::sim {

std::unique_ptr<BlockFile> BlockFile::Open(const std::filesystem::path& path, Mode mode) {
  std::unique_ptr<char[]> buffer(new char[kBlockSize]);
  std::FILE* file = std::fopen(path.string().c_str(), mode == Mode::kRead ? "rb" : "wb");
  if (!file) return nullptr;
  // The stream reads and writes whole blocks through this buffer; pieces of at least a
  // block go straight through.
  if (std::setvbuf(file, buffer.get(), _IOFBF, kBlockSize) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return std::unique_ptr<BlockFile>(new BlockFile(file, std::move(buffer)));
}

BlockFile::~BlockFile() {
  if (file_) std::fclose(file_);
}

size_t BlockFile::Read(void* out, size_t count) {
  return file_ && count ? std::fread(out, 1, count, file_) : 0;
}

bool BlockFile::Failed() const { return !file_ || std::ferror(file_) != 0; }

bool BlockFile::Write(const void* in, size_t count) {
  return file_ && (count == 0 || std::fwrite(in, 1, count, file_) == count);
}

bool BlockFile::Close() {
  if (!file_) return false;
  bool ok = std::ferror(file_) == 0;  // an earlier block may have failed already
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace tarvex::sim
