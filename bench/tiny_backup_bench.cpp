// Tiny backups, on one thread and on several at once: what a backup costs besides its
// bytes, and whether streams of different storage groups wait for each other. Two kinds:
//
//   sim      the real engines over the simulator: each thread backs up a storage group of
//            its own (one 4 KiB database, its logs truncated each time so that every backup
//            stays the same: about 12 log lines);
//   streams  the streams alone, with a provider that logs a tiny backup's 12 lines (with names
//            in them) and writes its 12 KiB: the share of the pipe, the threads and the log.
//
//   tarvex-tiny-backup-bench [--seconds S] [--threads N[,N...]] [--kind sim|streams|all]
//
// For sim, ESEBCLI2.DLL and EDBBCLI.DLL must load by their bare names (bench/tiny.sh puts
// the simulator's on LD_LIBRARY_PATH). The servers and Tarvex.log live in a temporary
// directory. Prints one line per kind and thread count: "kind=K threads=N backups=B
// seconds=S per_second=R log_lines_per_backup=L".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/engine_choice.h"
#include "platform/hresult.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/testing/scoped_temp_dir.h"
#include "simulator/os_seam.h"
#include "simulator/server_tools.h"
#include "streams/backup_input_stream.h"
#include "streams/backup_provider.h"
#include "streams/provider_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kComponent[] = u"Microsoft Information Store|First Storage Group";

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ServerName(int index) { return "TINY" + std::to_string(index + 1); }

bool CreateServers(const fs::path& root, int count) {
  for (int i = 0; i < count; ++i) {
    tarvex::sim::CreateOptions options;
    options.name = ServerName(i);
    options.databaseSize = 4 << 10;
    options.streamingSize = 0;
    options.logs = 1;
    options.logSize = 4 << 10;
    std::string error;
    if (!tarvex::sim::CreateServer(root, tarvex::sim::MakeDescription(options), options.logs,
                                   &error)) {
      std::fprintf(stderr, "tarvex-tiny-backup-bench: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

// A tiny Exchange 2000 backup as the log and the pipe see it.
class TinyProvider : public tarvex::BackupProvider {
 public:
  TinyProvider(tarvex::BackupInputStream& stream, bool serves)
      : BackupProvider(stream), serves_(serves) {}
  ~TinyProvider() override { (void)End(false); }

  tarvex::HRESULT Prepare() override {
    if (!serves_) return tarvex::kNotServedByExchange55;
    tarvex::LogMessage("%d %ls\n", 0, u"First Storage Group");
    return tarvex::kSOk;
  }
  tarvex::HRESULT Backup() override {
    tarvex::LogMessage("Backup up inst %ls\n", u"First Storage Group");
    tarvex::LogMessage("backing up %08x\n", 0);
    const char16_t* files[] = {u"D:\\Exchsrvr\\SG1\\priv1.edb",
                               u"C:\\Program Files\\Exchsrvr\\SG1\\E0000001.log",
                               u"D:\\Exchsrvr\\SG1\\priv1.pat"};
    tarvex::HRESULT hr = WriteVersionWord();
    for (const char16_t* file : files) {
      if (tarvex::Failed(hr)) break;
      tarvex::LogMessage(file == files[0] ? "backing up file %ls\n" : "backing up log file %ls\n",
                         file);
      tarvex::LogMessage("size should = %I64u\n", uint64_t{sizeof data_});
      hr = stream().WriteExact(data_, sizeof data_);
      tarvex::LogMessage("Read total %I64u\n", uint64_t{sizeof data_});
    }
    const tarvex::HRESULT end = End(tarvex::Succeeded(hr));
    return tarvex::Failed(hr) ? hr : end;
  }
  tarvex::HRESULT End(bool) override {
    (void)Guard().Ending();
    return tarvex::kSOk;
  }
  uint32_t Version() const override { return serves_ ? 2000 : 55; }

 private:
  bool serves_;
  uint8_t data_[4096] = {};
};

class TinyProviders : public tarvex::BackupProviderFactory {
 public:
  // As the real engines: the first does not serve the component, the second does.
  std::unique_ptr<tarvex::BackupProvider> Create(unsigned attempt,
                                                 tarvex::BackupInputStream& stream) override {
    return std::make_unique<TinyProvider>(stream, attempt != 0);
  }
  bool TryNext(unsigned attempt, tarvex::HRESULT prepared) const override {
    return attempt == 0 && prepared == tarvex::kNotServedByExchange55;
  }
};

// One backup read to its end in 64 KiB pieces, as the Java side reads.
bool BackUp(tarvex::BackupProviderFactory& providers, const std::u16string& server,
            std::vector<uint8_t>& piece) {
  tarvex::BackupInputStream stream(tarvex::Os::Default(), providers);
  tarvex::HRESULT hr = stream.Open(false, false, server, kComponent);
  while (tarvex::Succeeded(hr)) {
    uint32_t read = 0;
    hr = stream.ClientTransfer(piece.data(), static_cast<uint32_t>(piece.size()), &read);
    if (read == 0) break;
  }
  stream.ClientClose();
  return tarvex::Succeeded(stream.Result());
}

size_t CountLines(const fs::path& log) {
  std::ifstream in(log);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

bool Measure(const std::string& kind, int threads, double seconds, const fs::path& log) {
  std::error_code ignored;
  fs::remove(log, ignored);
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::vector<uint64_t> done(static_cast<size_t>(threads), 0);
  std::vector<std::thread> workers;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<uint8_t> piece(65536);
      const std::u16string server = Wide(ServerName(t));
      tarvex::ExchangeBackupProviderFactory exchange;
      TinyProviders tiny;
      tarvex::BackupProviderFactory& providers =
          kind == "sim" ? static_cast<tarvex::BackupProviderFactory&>(exchange) : tiny;
      while (!stop.load()) {
        if (!BackUp(providers, server, piece)) {
          failed = true;
          return;
        }
        ++done[static_cast<size_t>(t)];
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& worker : workers) worker.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "tarvex-tiny-backup-bench: a backup failed (see %s)\n",
                 log.string().c_str());
    return false;
  }
  uint64_t backups = 0;
  for (uint64_t n : done) backups += n;
  std::printf(
      "kind=%s threads=%d backups=%llu seconds=%.3f per_second=%.0f "
      "log_lines_per_backup=%.1f\n",
      kind.c_str(), threads, static_cast<unsigned long long>(backups), elapsed,
      static_cast<double>(backups) / elapsed,
      backups != 0 ? static_cast<double>(CountLines(log)) / static_cast<double>(backups) : 0.0);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::vector<int> threadCounts = {1, 8};
  std::vector<std::string> kinds = {"sim", "streams"};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (option == "--threads" && i + 1 < argc) {
      threadCounts.clear();
      for (const char* p = argv[++i]; *p != '\0';) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 1 || n > 64) break;
        threadCounts.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (option == "--kind" && i + 1 < argc) {
      const std::string kind = argv[++i];
      kinds.clear();
      if (kind == "sim" || kind == "all") kinds.push_back("sim");
      if (kind == "streams" || kind == "all") kinds.push_back("streams");
    } else {
      threadCounts.clear();
      break;
    }
  }
  if (threadCounts.empty() || kinds.empty() || seconds <= 0) {
    std::fprintf(stderr,
                 "usage: tarvex-tiny-backup-bench [--seconds S] [--threads N[,N...]] "
                 "[--kind sim|streams|all]\n");
    return 2;
  }
  int most = 0;
  for (int n : threadCounts) most = n > most ? n : most;

  tarvex::ScopedTempDir work;
  if (work.path().empty()) return 1;
  const fs::path root = work.path() / "network";
  const fs::path cwd = work.path() / "cwd";
  fs::create_directories(root);
  fs::create_directories(cwd);
  tarvex::sim::os::SetEnvironment("TARVEX_NETWORK_ROOT", root.string().c_str());
  if (!CreateServers(root, most)) return 1;
  const fs::path previous = fs::current_path();
  fs::current_path(cwd);  // Tarvex.log lands here
  bool ok = true;
  for (const std::string& kind : kinds) {
    for (int threads : threadCounts) ok = ok && Measure(kind, threads, seconds, cwd / "Tarvex.log");
  }
  fs::current_path(previous);
  return ok ? 0 : 1;
}
