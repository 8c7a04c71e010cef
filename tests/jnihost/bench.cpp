// The stream's figure on its real home, measured as bench/run.sh measures it on Linux: a
// backup of an Exchange 2000 storage group through Tarvex.dll under Wine read in 64 KiB
// pieces (keeping the logs, so that every run backs up the same bytes), and the restore of a
// stored backup written in 64 KiB pieces, set against the same bytes through a raw CreatePipe
// pair between two threads in the same piece sizes (the engine's 16 KiB, the client's 64 KiB)
// in the same run: alone, and with the server's file reads (backup) or the writes into a new
// file (restore) in line on the pipe's threads. Prints MB/s (10^6 bytes/s) and the ratios;
// asserts nothing about speed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/jnihost/java_client.h"
#include "tests/jnihost/scenarios.h"

namespace jnihost {

namespace {

constexpr int32_t kClientPiece = 65536;
constexpr uint32_t kEnginePiece = 16384;  // what the Exchange 2000 engine writes and reads
constexpr DWORD kPipeHint = 131072;       // the streams' pipe size hint
constexpr DWORD kFileBlock = 1 << 20;     // the in-line file writes, as tarvex-pipe-bench's
constexpr int32_t kKeepLogs = 2;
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

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// `bytes` through a fresh anonymous pipe: one thread writes pieces of `write` (read from
// `sources` in turn when there are any), this one reads pieces of `read` (whole pieces when
// `exact`, as the restore worker reads; into `sink` through a block of 1 MiB when given).
double RawPipe(uint64_t bytes, uint32_t write, uint32_t read, bool exact,
               const std::vector<std::wstring>& sources = {}, const std::wstring& sink = L"") {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, kPipeHint)) return 0;
  Handle out;
  if (!sink.empty()) {
    out.h = ::CreateFileW(sink.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out.h == INVALID_HANDLE_VALUE) return 0;
  }
  const double start = Now();
  std::thread writer([&] {
    std::vector<uint8_t> piece(write, 0x5A);
    uint64_t left = bytes;
    auto put = [&](DWORD n) {
      DWORD done = 0;
      if (!::WriteFile(writeEnd, piece.data(), n, &done, nullptr)) return false;
      left -= done;
      return true;
    };
    if (sources.empty()) {
      while (left > 0 && put(static_cast<DWORD>(std::min<uint64_t>(write, left)))) {
      }
    }
    for (const std::wstring& source : sources) {
      Handle in;
      in.h = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
      DWORD n = 0;
      while (in.h != INVALID_HANDLE_VALUE && ::ReadFile(in.h, piece.data(), write, &n, nullptr) &&
             n > 0 && put(n)) {
      }
    }
    ::CloseHandle(writeEnd);
  });
  std::vector<uint8_t> block(out.h != INVALID_HANDLE_VALUE ? kFileBlock + read : read);
  size_t held = 0;
  uint64_t total = 0;
  for (bool end = false; !end;) {
    DWORD have = 0;
    while (have < read) {
      DWORD got = 0;
      if (!::ReadFile(readEnd, block.data() + held + have, read - have, &got, nullptr) ||
          got == 0) {
        end = true;
        break;
      }
      have += got;
      if (!exact) break;
    }
    total += have;
    if (out.h == INVALID_HANDLE_VALUE) continue;
    held += have;
    if (held >= kFileBlock || (end && held > 0)) {
      DWORD done = 0;
      ::WriteFile(out.h, block.data(), static_cast<DWORD>(held), &done, nullptr);
      held = 0;
    }
  }
  const double seconds = Now() - start;
  writer.join();
  ::CloseHandle(readEnd);
  if (!sink.empty()) {
    ::CloseHandle(out.h);
    out.h = INVALID_HANDLE_VALUE;
    ::DeleteFileW(sink.c_str());
  }
  return total == bytes ? Mbps(bytes, seconds) : 0;
}

double Median3(double a, double b, double c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The server's database files and closed logs, in name order, with their total size.
void ServerFiles(const std::wstring& directory, std::vector<std::wstring>* files, uint64_t* size) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = directory + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ServerFiles(path, files, size);
      continue;
    }
    std::wstring lower = name;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    const bool log = lower.size() == 12 && lower.rfind(L"e00", 0) == 0 && lower.find(L".log") == 8;
    if (lower.ends_with(L".edb") || lower.ends_with(L".stm") || log) {
      files->push_back(path);
      *size += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(files->begin(), files->end());
}

// A backup read to -1 in 64 KiB pieces and closed; each piece goes to `sink`. Seconds, or
// a negative value after a failure.
template <typename Sink>
double TimedBackup(JavaClient& java, Sink&& sink) {
  const double start = Now();
  Object* in = java.NewInputStream();
  Thrown thrown = java.Open(in, kServer, kComponent, kKeepLogs);
  if (!thrown) thrown = java.ReadAll(in, kClientPiece, sink);
  if (thrown) {
    std::fprintf(stderr, "jnihost: FAILED: the backup threw %s\n", thrown.Text().c_str());
    return -1;
  }
  return Now() - start;
}

}  // namespace

int RunBenchmark(const NativeLibrary& library, const SimTool& tool, int mib,
                 const std::wstring& work) {
  Thread& main = Vm::Get().AttachCurrentThread("main");
  JavaClient java(library, main);
  const std::string db = std::to_string(mib - mib / 4) + "M";
  const std::string stm = std::to_string(mib / 4) + "M";
  if (!tool.Expect(0, {"create", kServer, "--seed", "7", "--db-size", db, "--stm-size", stm,
                       "--restore-writes", "library"})) {
    return 1;
  }
  const wchar_t* rootVariable = _wgetenv(L"TARVEX_NETWORK_ROOT");
  if (rootVariable == nullptr) return 1;
  const std::wstring root = rootVariable;
  const std::wstring stored = work + L"\\E2KBENCH.bak";
  const std::wstring sink = work + L"\\sink.bin";

  // A first backup warms the cache, the second is the one measured (their pieces dropped as
  // they arrive), the third is stored for the restore: each closes a log, so the stored one
  // must come last to hold every log the server has.
  uint64_t again = 0;
  if (TimedBackup(java, [](const uint8_t*, size_t) {}) < 0) return 1;
  const double backupSeconds = TimedBackup(java, [&](const uint8_t*, size_t n) { again += n; });
  if (backupSeconds < 0) return 1;
  Handle file;
  file.h = ::CreateFileW(stored.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file.h == INVALID_HANDLE_VALUE) return 1;
  uint64_t bytes = 0;
  if (TimedBackup(java, [&](const uint8_t* p, size_t n) {
        DWORD done = 0;
        ::WriteFile(file.h, p, static_cast<DWORD>(n), &done, nullptr);
        bytes += done;
      }) < 0) {
    return 1;
  }
  ::CloseHandle(file.h);
  file.h = INVALID_HANDLE_VALUE;

  std::vector<std::wstring> files;
  uint64_t fileBytes = 0;
  ServerFiles(root + L"\\" + std::wstring(kServer, kServer + std::strlen(kServer)), &files,
              &fileBytes);
  const double pipeBackup = Median3(RawPipe(again, kEnginePiece, kClientPiece, false),
                                    RawPipe(again, kEnginePiece, kClientPiece, false),
                                    RawPipe(again, kEnginePiece, kClientPiece, false));
  const double filesBackup = RawPipe(fileBytes, kEnginePiece, kClientPiece, false, files);

  // The restore: the stored backup read in 64 KiB pieces, each written through one byte[].
  if (!tool.Expect(0, {"set-state", kServer, "--dismount"}) || !tool.Expect(0, {"wipe", kServer}))
    return 1;
  file.h = ::CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (file.h == INVALID_HANDLE_VALUE) return 1;
  const double start = Now();
  Object* out = java.NewOutputStream();
  Thrown thrown = java.OpenOutput(out, kServer);
  Object* buffer = java.vm().NewByteArray(kClientPiece);
  while (!thrown) {
    DWORD got = 0;
    if (!::ReadFile(file.h, buffer->bytes.data(), kClientPiece, &got, nullptr) || got == 0) break;
    thrown = java.WriteBytes(out, buffer, 0, static_cast<int32_t>(got));
  }
  const Thrown closed = java.CloseOutput(out);
  const double restoreSeconds = Now() - start;
  ::CloseHandle(file.h);
  file.h = INVALID_HANDLE_VALUE;
  ::DeleteFileW(stored.c_str());
  if (thrown || closed) {
    std::fprintf(stderr, "jnihost: FAILED: the restore threw %s\n",
                 (thrown ? thrown : closed).Text().c_str());
    return 1;
  }
  std::string output;
  if (!tool.Expect(0, {"check", kServer}, &output)) return 1;
  const double pipeRestore = Median3(RawPipe(bytes, kClientPiece, kEnginePiece, true),
                                     RawPipe(bytes, kClientPiece, kEnginePiece, true),
                                     RawPipe(bytes, kClientPiece, kEnginePiece, true));
  const double filesRestore = RawPipe(bytes, kClientPiece, kEnginePiece, true, {}, sink);

  const double backup = Mbps(again, backupSeconds);
  const double restore = Mbps(bytes, restoreSeconds);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  std::printf(
      "Tarvex.dll under Wine: Exchange 2000 storage group, %d MiB of database files (%llu stream bytes)\n",
      mib, static_cast<unsigned long long>(bytes));
  std::printf("  %-70s %8s %7s %8s\n", "", "MB/s", "x pipe", "x files");
  std::printf("  %-70s %8.1f\n", "raw pipe: 16384-byte writes, 65536-byte reads (median of 3)",
              pipeBackup);
  std::printf("  %-70s %8.1f\n", "raw pipe + the server's file reads in line (16384)", filesBackup);
  std::printf("  %-70s %8.1f %6.2fx %7.2fx\n", "backup through Tarvex.dll, 64 KiB readBytes",
              backup, ratio(backup, pipeBackup), ratio(backup, filesBackup));
  std::printf("  %-70s %8.1f\n",
              "raw pipe: 65536-byte writes, 16384-byte exact reads (median of 3)", pipeRestore);
  std::printf("  %-70s %8.1f\n", "raw pipe + writes into a new file in line (1 MiB blocks)",
              filesRestore);
  std::printf("  %-70s %8.1f %6.2fx %7.2fx\n",
              "restore through Tarvex.dll from the stored backup, 64 KiB writeBytes", restore,
              ratio(restore, pipeRestore), ratio(restore, filesRestore));
  std::printf("  %s", output.c_str());
  return 0;
}

}  // namespace jnihost
