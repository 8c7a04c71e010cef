// Makes the seed backups of the layout fuzz targets: real backups, taken through the backup
// streams and engines from small simulated servers, so that mutations start from what a
// backup writes. Usage: tarvex-fuzz-seeds OUTPUT-DIRECTORY (it gets 2000/ and 55/). The
// stand-in libraries must load by bare name (LD_LIBRARY_PATH holds the simulator's
// directory); the servers live in a network root of their own, removed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engines/engine_choice.h"
#include "platform/os.h"
#include "simulator/server_tools.h"
#include "streams/backup_input_stream.h"

namespace {

namespace fs = std::filesystem;
using tarvex::HRESULT;

struct Seed {
  const char* server;
  const char16_t* component;
  bool logsOnly;
  const char* file;  // below the output directory
};

// Small enough that a mutation costs little, with every element kind: several databases,
// a streaming file, logs and patch files; for Exchange 5.5 both components.
bool CreateServers(const fs::path& root, std::string* error) {
  tarvex::sim::CreateOptions exchange2000;
  exchange2000.kind = tarvex::sim::ServerKind::kExchange2000;
  exchange2000.name = "EXCH1";
  exchange2000.seed = 7;
  exchange2000.databases = 2;
  exchange2000.databaseSize = 3000;
  exchange2000.streamingSize = 700;
  exchange2000.logs = 2;
  exchange2000.logSize = 1024;
  tarvex::sim::CreateOptions exchange55;
  exchange55.kind = tarvex::sim::ServerKind::kExchange55;
  exchange55.name = "OLD55";
  exchange55.seed = 7;
  exchange55.databaseSize = 3000;
  exchange55.logs = 2;
  exchange55.logSize = 1024;
  for (const auto* options : {&exchange2000, &exchange55}) {
    if (!tarvex::sim::CreateServer(root, tarvex::sim::MakeDescription(*options), options->logs,
                                   error)) {
      return false;
    }
  }
  return true;
}

HRESULT BackUp(const Seed& seed, std::vector<uint8_t>* bytes) {
  tarvex::ExchangeBackupProviderFactory providers;
  tarvex::BackupInputStream stream(tarvex::Os::Default(), providers);
  const std::string server(seed.server);
  HRESULT hr = stream.Open(seed.logsOnly, true, std::u16string(server.begin(), server.end()),
                           seed.component);
  if (tarvex::Succeeded(hr)) {
    uint8_t buffer[65536];
    for (;;) {
      uint32_t read = 0;
      if (tarvex::Failed(stream.ClientTransfer(buffer, sizeof buffer, &read)) || read == 0) break;
      bytes->insert(bytes->end(), buffer, buffer + read);
    }
  }
  stream.ClientClose();
  return tarvex::Failed(hr) ? hr : stream.Result();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvex-fuzz-seeds OUTPUT-DIRECTORY\n");
    return 2;
  }
  const fs::path output = argv[1];
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "tarvex-seeds-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("tarvex-fuzz-seeds: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  ::setenv("TARVEX_NETWORK_ROOT", root.c_str(), 1);
  // Tarvex.log of the backups goes with the servers.
  const fs::path started = fs::current_path(ec);
  fs::current_path(root, ec);

  const Seed seeds[] = {
      {"EXCH1", u"Microsoft Information Store|First Storage Group", false, "2000/full.bak"},
      {"EXCH1", u"Microsoft Information Store|First Storage Group", true, "2000/logs-only.bak"},
      {"OLD55", u"Exchange MDB Database", false, "55/mdb-full.bak"},
      {"OLD55", u"Exchange DS Database", true, "55/ds-logs-only.bak"},
  };
  int status = 0;
  std::string error;
  if (!CreateServers(root, &error)) {
    std::fprintf(stderr, "tarvex-fuzz-seeds: %s\n", error.c_str());
    status = 1;
  }
  for (const Seed& seed : seeds) {
    if (status != 0) break;
    std::vector<uint8_t> bytes;
    const HRESULT hr = BackUp(seed, &bytes);
    const fs::path file = output.is_absolute() ? output / seed.file : started / output / seed.file;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (tarvex::Failed(hr) || !out) {
      std::fprintf(stderr, "tarvex-fuzz-seeds: the backup for %s failed (%08x)\n", seed.file,
                   static_cast<unsigned>(hr));
      status = 1;
    } else {
      std::printf("%s: %zu bytes\n", seed.file, bytes.size());
    }
  }
  fs::current_path(started, ec);
  fs::remove_all(root, ec);
  return status;
}
