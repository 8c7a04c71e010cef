// A backup or restore through the native streams and the real engines, without a JVM: the
// client side is this program's main thread, reading or writing 64 KiB at a time, as the
// Java benchmark does. Set against the raw pipe and the Java figures, it tells the engines'
// and the library's share of the time from the bridge's.
//
//   tarvex-stream-bench backup SERVER COMPONENT [FLAGS [FILE]]
//   tarvex-stream-bench restore SERVER FILE
//
// Prints one line: "<what> bytes=N seconds=S mbps=M".
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine_choice.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "streams/backup_input_stream.h"
#include "streams/restore_output_stream.h"

namespace {

constexpr uint32_t kPiece = 65536;

std::u16string Wide(std::string_view text) {
  // Names here are ASCII; anything else is taken byte for byte.
  return std::u16string(text.begin(), text.end());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void Report(const char* what, uint64_t bytes, std::chrono::steady_clock::time_point start) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s bytes=%" PRIu64 " seconds=%.6f mbps=%.1f\n", what, bytes, seconds,
              static_cast<double>(bytes) / seconds / 1e6);
}

int Backup(const char* server, const char* component, int flags, const char* keep) {
  FilePtr copy;
  if (keep != nullptr) {
    copy.reset(std::fopen(keep, "wb"));
    if (!copy) {
      std::fprintf(stderr, "tarvex-stream-bench: cannot write %s\n", keep);
      return 1;
    }
  }
  tarvex::ExchangeBackupProviderFactory providers;
  std::vector<uint8_t> piece(kPiece);
  uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  tarvex::HRESULT hr = tarvex::kSOk;
  {
    tarvex::BackupInputStream stream(tarvex::Os::Default(), providers);
    hr = stream.Open((flags & 1) != 0, (flags & 2) != 0, Wide(server), Wide(component));
    while (tarvex::Succeeded(hr)) {
      uint32_t read = 0;
      hr = stream.ClientTransfer(piece.data(), kPiece, &read);
      if (tarvex::Failed(hr) || read == 0) break;
      bytes += read;
      if (copy && std::fwrite(piece.data(), 1, read, copy.get()) != read)
        hr = tarvex::kHrWriteFault;
    }
    stream.ClientClose();
    if (tarvex::Succeeded(hr)) hr = stream.Result();
  }
  if (tarvex::Failed(hr)) {
    std::fprintf(stderr, "tarvex-stream-bench: the backup failed: 0x%08X\n",
                 static_cast<unsigned>(hr));
    return 1;
  }
  Report("backup", bytes, start);
  return 0;
}

int Restore(const char* server, const char* file) {
  FilePtr source(std::fopen(file, "rb"));
  if (!source) {
    std::fprintf(stderr, "tarvex-stream-bench: cannot read %s\n", file);
    return 1;
  }
  tarvex::ExchangeRestoreProviderFactory providers;
  std::vector<uint8_t> piece(kPiece);
  uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  tarvex::HRESULT hr = tarvex::kSOk;
  {
    tarvex::RestoreOutputStream stream(tarvex::Os::Default(), providers);
    hr = stream.Open(Wide(server));
    while (tarvex::Succeeded(hr)) {
      const size_t n = std::fread(piece.data(), 1, kPiece, source.get());
      if (n == 0) break;
      uint32_t written = 0;
      hr = stream.ClientTransfer(piece.data(), static_cast<uint32_t>(n), &written);
      if (tarvex::Succeeded(hr) && written != n) hr = tarvex::kHrWriteFault;
      bytes += written;
    }
    stream.ClientClose();
    if (tarvex::Succeeded(hr)) hr = stream.Result();
  }
  if (tarvex::Failed(hr)) {
    std::fprintf(stderr, "tarvex-stream-bench: the restore failed: 0x%08X\n",
                 static_cast<unsigned>(hr));
    return 1;
  }
  Report("restore", bytes, start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "backup" && argc >= 4 && argc <= 6) {
    return Backup(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 0,
                  argc == 6 ? argv[5] : nullptr);
  }
  if (what == "restore" && argc == 4) return Restore(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: tarvex-stream-bench backup SERVER COMPONENT [FLAGS [FILE]]\n"
               "       tarvex-stream-bench restore SERVER FILE\n");
  return 2;
}
