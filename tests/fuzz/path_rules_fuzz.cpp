// The path rules over any path text and computer name, against a small network of servers:
// a UNC or drive path never resolves outside the network root, whatever `..` it holds, and
// text conversions keep what they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/path_rules.h"
#include "platform/unicode_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

// EXCH1 with a C$ and a D$ share holding a few directories, and the computer LOCAL.
struct Network {
  Network() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tarvex-path-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (const char* dir : {"EXCH1/C$/Program Files/Exchsrvr/SG1", "EXCH1/D$/Exchsrvr/SG1",
                            "exch2/Data/x", "LOCAL/C$/Temp", "LOCAL/e$"}) {
      fs::create_directories(fs::path(root) / dir, ec);
    }
  }
  ~Network() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string root;
};

bool IsUncOrDrive(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return true;
  return !path.empty() && path[0] == '\\';
}

}  // namespace

// The first byte chooses the computer name (the environment's, not the input's), the rest
// is the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Network network;
  static const char* const kComputers[] = {"LOCAL", "local", "EXCH1", "NOSUCH"};
  if (size == 0) return 0;
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  tarvex::PathEnvironment environment;
  environment.networkRoot = network.root;
  environment.computerName = kComputers[data[0] % 4];

  std::string host;
  const tarvex::Win32Error error = tarvex::ResolveWindowsPath(path, environment, &host);
  if (error == tarvex::win32::kSuccess && IsUncOrDrive(path)) {
    // Below the root, with no name that climbs.
    TARVEX_FUZZ_CHECK(host.compare(0, network.root.size() + 1, network.root + "/") == 0);
    const fs::path below = fs::path(host.substr(network.root.size() + 1));
    for (const fs::path& part : below) TARVEX_FUZZ_CHECK(part != "..");
  }

  // What UTF-8 decodes to is well-formed UTF-16, so it goes back and forth unchanged;
  // folding twice is folding once.
  const std::u16string wide = tarvex::Utf8ToUtf16(path);
  TARVEX_FUZZ_CHECK(tarvex::Utf8ToUtf16(tarvex::Utf16ToUtf8(wide)) == wide);
  const std::string once = tarvex::FoldCase(path);
  TARVEX_FUZZ_CHECK(tarvex::FoldCase(once) == once);
  return 0;
}
