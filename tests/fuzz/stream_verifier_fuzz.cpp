// The offline check over any bytes: it never reads outside its buffers, always ends with a
// verdict (sound, or a defect at an offset inside what it read), and what it reports of a
// sound stream adds up to the stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/memory_bytes.h"
#include "format/stream_verifier.h"
#include "platform/os.h"
#include "tests/fuzz/fuzz_check.h"

namespace tarvex {
namespace {

// File elements come in stream order, each after the last one's bytes.
class OrderVisitor final : public StreamVisitor {
 public:
  explicit OrderVisitor(size_t size) : size_(size) {}
  HRESULT OnStorageGroup(std::u16string_view, std::u16string_view, uint32_t) override {
    return kSOk;
  }
  HRESULT OnDatabase(std::u16string_view, const std::array<uint8_t, 16>&, uint32_t) override {
    return kSOk;
  }
  HRESULT OnLogList(uint32_t) override { return kSOk; }
  HRESULT OnComponent(std::u16string_view, uint32_t) override { return kSOk; }
  HRESULT OnLogCount(uint32_t) override { return kSOk; }
  HRESULT OnFile(const VerifiedFile& file) override {
    TARVEX_FUZZ_CHECK(file.offset >= end_);
    TARVEX_FUZZ_CHECK(file.size <= size_ && file.offset + file.size <= size_);
    end_ = file.offset + file.size;
    return kSOk;
  }
  uint64_t end() const { return end_; }

 private:
  size_t size_;
  uint64_t end_ = 0;
};

}  // namespace
}  // namespace tarvex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvex::MemorySource source(data, size);
  tarvex::OrderVisitor visitor(size);
  tarvex::StreamCheck check;
  const tarvex::HRESULT hr = tarvex::VerifyStream(source, tarvex::Os::Default(), visitor, &check);
  TARVEX_FUZZ_CHECK(check.length <= size);
  if (tarvex::Succeeded(hr)) {
    // Sound: the whole input, nothing left over, no message.
    TARVEX_FUZZ_CHECK(!check.defect && check.message.empty() && check.length == size);
    TARVEX_FUZZ_CHECK(visitor.end() <= size);
  } else {
    // Memory holds no read errors and the visitor never fails: every failure is a verdict.
    TARVEX_FUZZ_CHECK(check.defect);
    TARVEX_FUZZ_CHECK(!check.message.empty());
    TARVEX_FUZZ_CHECK(check.offset <= check.length);
  }
  return 0;
}
