// How fast a backup conversation reads a 1 GiB Exchange 2000 server through ESEBCLI2.DLL, in
// the pieces of 16384 bytes that Tarvex asks for (the files come from the page cache after the
// first round), and how fast a restore conversation writes 512 MiB through it in the same
// pieces (into the page cache). Prints GB/s; the simulator must never be what limits a backup
// or a restore.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "simulator/server_tools.h"
#include "simulator/testing/sim_fixture.h"
#include "simulator/testing/vendor_library.h"
#include "simulator/text.h"

namespace tarvex::sim {
namespace {

using testing::SimNetwork;

struct Fixture {
  SimNetwork net;
  testing::LoadedLibrary library;
  testing::EseFunctions ese;
  uint64_t id = 0;
  bool ok = false;

  Fixture() {
    CreateOptions o;
    o.name = "BENCH";
    o.databases = 2;
    o.databaseSize = 448u << 20;
    o.streamingSize = 64u << 20;
    o.logs = 0;
    o.logSize = 64u << 10;
    std::string error;
    if (!CreateServer(net.root(), MakeDescription(o), o.logs, &error)) {
      std::fprintf(stderr, "cannot create the server: %s\n", error.c_str());
      return;
    }
    id = net.Open("BENCH").description().services[0].storageGroups[0].id;
    ok = library.Load(SimNetwork::EseLibraryPath().string()) && ese.Bind(library);
    if (!ok) std::fprintf(stderr, "cannot load ESEBCLI2.DLL: %s\n", library.error().c_str());
  }
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture();  // kept to the end: its server outlives the runs
  return *fixture;
}

// One full backup of the database files: prepare, set up, open, read, close, end.
uint64_t BackupOnce(Fixture& f, std::vector<uint8_t>& buffer) {
  uint32_t count = 0;
  EseInstanceRecord* instances = nullptr;
  void* context = nullptr;
  uint64_t total = 0;
  if (f.ese.Prepare(u"BENCH", u"Microsoft Information Store", &count, &instances, &context) < 0) {
    return 0;
  }
  if (f.ese.Setup(context, f.id, 1) >= 0) {
    for (uint32_t d = 0; d < instances[0].databaseCount; ++d) {
      for (const auto& path : SplitMultiString(instances[0].databases[d].files)) {
        void* file = nullptr;
        uint64_t size = 0;
        if (f.ese.OpenFile(context, path.c_str(), 0x20000, 1, &file, &size) < 0) continue;
        for (;;) {
          uint32_t read = 0;
          if (f.ese.ReadFile(context, file, buffer.data(), 16384, &read) < 0 || read == 0) break;
          total += read;
        }
        f.ese.CloseFile(context, file);
      }
    }
    f.ese.InstanceEnd(context, 1);
  }
  f.ese.FreeInstanceInfo(count, instances);
  f.ese.End(context);
  return total;
}

void BM_EseBackupRead(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no server or library");
    return;
  }
  std::vector<uint8_t> buffer(16384);
  BackupOnce(f, buffer);  // warm the page cache
  uint64_t bytes = 0;
  for (auto _ : state) {
    uint64_t n = BackupOnce(f, buffer);
    benchmark::DoNotOptimize(buffer.data());
    bytes += n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["GB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EseBackupRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A dismounted server whose one database the restore writes.
struct RestoreFixture {
  SimNetwork net;
  testing::LoadedLibrary library;
  testing::EseFunctions ese;
  Database database;
  bool ok = false;

  RestoreFixture() {
    CreateOptions o;
    o.name = "BENCHR";
    o.databaseSize = 448u << 20;
    o.streamingSize = 64u << 20;
    o.logs = 0;
    o.logSize = 64u << 10;
    o.mounted = false;
    std::string error;
    if (!CreateServer(net.root(), MakeDescription(o), o.logs, &error)) {
      std::fprintf(stderr, "cannot create the server: %s\n", error.c_str());
      return;
    }
    database = net.Open("BENCHR").description().services[0].storageGroups[0].databases[0];
    ok = library.Load(SimNetwork::EseLibraryPath().string()) && ese.Bind(library);
    if (!ok) std::fprintf(stderr, "cannot load ESEBCLI2.DLL: %s\n", library.error().c_str());
  }
};

RestoreFixture& SharedRestore() {
  static RestoreFixture* fixture = new RestoreFixture();
  return *fixture;
}

// Writes every file of the database in pieces of the buffer's size, then abandons the restore
// (the files written stay; the next round writes them anew).
uint64_t RestoreOnce(RestoreFixture& f, const std::vector<uint8_t>& buffer) {
  void* context = nullptr;
  if (f.ese.RestoreOpen(u"BENCHR", u"Microsoft Information Store", u"First Storage Group", nullptr,
                        &context) < 0) {
    return 0;
  }
  uint64_t total = 0;
  EseGuid guid;
  std::memcpy(guid.bytes, f.database.guid.data(), 16);
  std::vector<std::u16string> sources;
  for (const auto& file : f.database.files) sources.push_back(ToUtf16(file.path));
  std::u16string list = JoinMultiString(sources);
  char16_t* destinations = nullptr;
  if (f.ese.AddDatabase(context, ToUtf16(f.database.name).c_str(), guid, list.c_str(),
                        &destinations) >= 0) {
    auto targets = SplitMultiString(destinations);
    for (size_t i = 0; i < targets.size() && i < f.database.files.size(); ++i) {
      void* file = nullptr;
      if (f.ese.RestoreOpenFile(context, targets[i].c_str(), 1, &file) < 0) continue;
      for (uint64_t done = 0; done < f.database.files[i].size; done += buffer.size()) {
        auto n = static_cast<uint32_t>(
            std::min<uint64_t>(buffer.size(), f.database.files[i].size - done));
        if (f.ese.RestoreWriteFile(context, file, buffer.data(), n) < 0) break;
        total += n;
      }
      if (f.ese.RestoreCloseFile(context, file) < 0) total = 0;
    }
  }
  f.ese.RestoreClose(context, 1);
  return total;
}

void BM_EseRestoreWrite(benchmark::State& state) {
  RestoreFixture& f = SharedRestore();
  if (!f.ok) {
    state.SkipWithError("no server or library");
    return;
  }
  std::vector<uint8_t> buffer(16384, 0xA5);
  uint64_t bytes = 0;
  for (auto _ : state) bytes += RestoreOnce(f, buffer);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["GB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EseRestoreWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace tarvex::sim

BENCHMARK_MAIN();
