// The stream's figure on its real home: a backup of an Exchange 2000 storage group through
// Tarvex.dll under Wine, stored in a file in 64 KiB pieces as the Java client stores it, and
// its restore from that file, set against a raw CreatePipe pair between two threads moving
// the same bytes in the same piece sizes (the engine's 16 KiB, the client's 64 KiB) in the
// same run. Prints MB/s (10^6 bytes/s) and the ratios; asserts nothing about speed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/jnihost/java_client.h"
#include "tests/jnihost/scenarios.h"

namespace jnihost {

namespace {

constexpr int32_t kClientPiece = 65536;
constexpr uint32_t kEnginePiece = 16384;  // what the Exchange 2000 engine writes and reads
constexpr DWORD kPipeHint = 131072;       // the streams' pipe size hint
constexpr const char* kServer = "E2KBENCH";
constexpr const char* kComponent = "Microsoft Information Store|First Storage Group";

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Mbps(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

// `bytes` through a fresh anonymous pipe: one thread writes pieces of `write`, this one reads
// pieces of `read` (whole pieces when `exact`, as the restore worker reads). MB/s.
double RawPipe(uint64_t bytes, uint32_t write, uint32_t read, bool exact) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, kPipeHint)) return 0;
  const double start = Now();
  std::thread writer([&] {
    std::vector<uint8_t> piece(write, 0x5A);
    for (uint64_t left = bytes; left > 0;) {
      const DWORD n = static_cast<DWORD>(std::min<uint64_t>(write, left));
      DWORD done = 0;
      if (!::WriteFile(writeEnd, piece.data(), n, &done, nullptr)) break;
      left -= done;
    }
    ::CloseHandle(writeEnd);
  });
  std::vector<uint8_t> piece(read);
  uint64_t total = 0;
  for (;;) {
    DWORD want = read;
    DWORD have = 0;
    bool end = false;
    while (have < want) {
      DWORD got = 0;
      if (!::ReadFile(readEnd, piece.data() + have, want - have, &got, nullptr) || got == 0) {
        end = true;
        break;
      }
      have += got;
      if (!exact) break;
    }
    total += have;
    if (end) break;
  }
  const double seconds = Now() - start;
  writer.join();
  ::CloseHandle(readEnd);
  return total == bytes ? Mbps(bytes, seconds) : 0;
}

double Median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

}  // namespace

int RunBenchmark(const NativeLibrary& library, const SimTool& tool, int mib, const std::wstring& work) {
  Thread& main = Vm::Get().AttachCurrentThread("main");
  JavaClient java(library, main);
  const std::string db = std::to_string(mib - mib / 4) + "M";
  const std::string stm = std::to_string(mib / 4) + "M";
  if (!tool.Expect(0, {"create", kServer, "--seed", "7", "--db-size", db, "--stm-size", stm,
                       "--restore-writes", "library"})) {
    return 1;
  }
  const std::wstring stored = work + L"\\E2KBENCH.bak";

  // Backup: read to -1 through one byte[], each piece written to the file, then close.
  HANDLE file = ::CreateFileW(stored.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  uint64_t bytes = 0;
  double start = Now();
  Object* in = java.NewInputStream();
  Thrown thrown = java.Open(in, kServer, kComponent, 0);
  if (!thrown) {
    thrown = java.ReadAll(in, kClientPiece, [&](const uint8_t* p, size_t n) {
      DWORD done = 0;
      ::WriteFile(file, p, static_cast<DWORD>(n), &done, nullptr);
      bytes += done;
    });
  }
  const double backupSeconds = Now() - start;
  ::CloseHandle(file);
  if (thrown) {
    std::fprintf(stderr, "jnihost: FAILED: the backup threw %s\n", thrown.Text().c_str());
    return 1;
  }

  // Restore: the file read back in 64 KiB pieces, each written through one byte[].
  if (!tool.Expect(0, {"set-state", kServer, "--dismount"}) || !tool.Expect(0, {"wipe", kServer})) return 1;
  file = ::CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  start = Now();
  Object* out = java.NewOutputStream();
  thrown = java.OpenOutput(out, kServer);
  Object* buffer = java.vm().NewByteArray(kClientPiece);
  while (!thrown) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer->bytes.data(), kClientPiece, &got, nullptr) || got == 0) break;
    thrown = java.WriteBytes(out, buffer, 0, static_cast<int32_t>(got));
  }
  const Thrown closed = java.CloseOutput(out);
  const double restoreSeconds = Now() - start;
  ::CloseHandle(file);
  ::DeleteFileW(stored.c_str());
  if (thrown || closed) {
    std::fprintf(stderr, "jnihost: FAILED: the restore threw %s\n", (thrown ? thrown : closed).Text().c_str());
    return 1;
  }
  std::string output;
  if (!tool.Expect(0, {"check", kServer}, &output)) return 1;

  // The raw pipe, three runs each, in the same run: its median.
  const double pipeBackup = Median3(RawPipe(bytes, kEnginePiece, kClientPiece, false),
                                    RawPipe(bytes, kEnginePiece, kClientPiece, false),
                                    RawPipe(bytes, kEnginePiece, kClientPiece, false));
  const double pipeRestore = Median3(RawPipe(bytes, kClientPiece, kEnginePiece, true),
                                     RawPipe(bytes, kClientPiece, kEnginePiece, true),
                                     RawPipe(bytes, kClientPiece, kEnginePiece, true));
  const double backup = Mbps(bytes, backupSeconds);
  const double restore = Mbps(bytes, restoreSeconds);
  std::printf("Tarvex.dll under Wine: Exchange 2000 storage group, %d MiB of database files (%llu stream bytes)\n",
              mib, static_cast<unsigned long long>(bytes));
  std::printf("  %-66s %8s %7s\n", "", "MB/s", "x pipe");
  std::printf("  %-66s %8.1f\n", "raw pipe: 16384-byte writes, 65536-byte reads (median of 3)", pipeBackup);
  std::printf("  %-66s %8.1f %6.2fx\n", "backup through Tarvex.dll, 64 KiB readBytes, stored in a file", backup,
              pipeBackup > 0 ? backup / pipeBackup : 0);
  std::printf("  %-66s %8.1f\n", "raw pipe: 65536-byte writes, 16384-byte exact reads (median of 3)", pipeRestore);
  std::printf("  %-66s %8.1f %6.2fx\n", "restore through Tarvex.dll from the file, 64 KiB writeBytes", restore,
              pipeRestore > 0 ? restore / pipeRestore : 0);
  std::printf("  %s", output.c_str());
  return 0;
}

}  // namespace jnihost
