// A byte source over a C stdio stream: a stored backup read from a file or standard input
// by an offline check.
#pragma once

#include <cstdio>

#include "platform/byte_stream.h"

namespace tarvex {

// Reads `file`, which its owner keeps open and closes. The end of the file is the end of
// the data (0x8007001E with nothing read); an I/O error is 0x80004005, so that it is never
// taken for a clean end.
class StdioSource : public ByteSource {
 public:
  explicit StdioSource(std::FILE* file) : file_(file) {}

 protected:
  [[nodiscard]] HRESULT FullRead(void* buffer, uint32_t count, uint32_t* read) override;

 private:
  std::FILE* file_;
};

}  // namespace tarvex
