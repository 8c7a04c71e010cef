// The .reg parser of the POSIX registry over any bytes: a verdict for every file, nothing
// kept from a file it refuses, and every kept name in its folded form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/reg_file.h"
#include "platform/unicode_text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarvex::posix::RegistryImage image;
  std::string problem;
  if (!tarvex::posix::ParseRegistryFile(bytes, &image, &problem)) {
    TARVEX_FUZZ_CHECK(image.empty());
    TARVEX_FUZZ_CHECK(!problem.empty());
    return 0;
  }
  for (const auto& [path, key] : image) {
    // Lookups fold what they are given; a key stored another way could never be found.
    TARVEX_FUZZ_CHECK(tarvex::posix::FoldKeyPath(path) == path);
    for (const auto& [name, value] : key.values) {
      TARVEX_FUZZ_CHECK(tarvex::FoldCase(name) == name);
      (void)value;
    }
  }
  return 0;
}
