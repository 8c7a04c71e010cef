// The raw limit of a stream: the same number of bytes through the same anonymous pipe (the
// OS layer's, with the streams' size hint) between two threads, in the piece sizes that the
// engine writes and the client reads, with nothing else done to the bytes. The writer is a
// thread that the OS layer makes, as the streams' worker is.
//
//   tarvex-pipe-bench --bytes N --write W --read R [--exact] [--repeat K]
//                     [--source FILE]... [--sink FILE]
//
// --exact makes each read wait for all R bytes, as the restore worker's reads do. With
// --source the writer takes its pieces from the files (unbuffered fread straight into the
// piece, as the simulated server reads its databases), and N is their total size; with --sink
// the reader writes every piece into a new file (fwrite through a buffer of 1 MiB), removed
// after each run: the raw limit of a backup or restore whose every byte also goes through a
// file on the same thread. Prints one line per
// run: "pipe bytes=N write=W read=R seconds=S mbps=M".
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "streams/pipe_stream.h"

namespace {

struct Options {
  uint64_t bytes = 1ull << 30;
  uint32_t write = 16384;
  uint32_t read = 65536;
  bool exact = false;
  int repeat = 1;
  std::vector<std::string> sources;
  std::string sink;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kFileBlock = 1024 * 1024;

// Opens `path` with a stdio buffer of kFileBlock bytes, which `buffer` holds (none when it is
// null: reads and writes go straight through).
FilePtr Open(const std::string& path, const char* mode, std::vector<char>* buffer) {
  FilePtr f(std::fopen(path.c_str(), mode));
  if (!f) return f;
  if (!buffer) {
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
    return f;
  }
  buffer->resize(kFileBlock);
  if (std::setvbuf(f.get(), buffer->data(), _IOFBF, buffer->size()) != 0) f.reset();
  return f;
}

void RunBody(void* body) { (*static_cast<std::function<void()>*>(body))(); }

bool ParseNumber(const char* text, uint64_t* value) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') return false;
  *value = v;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--exact") {
      o->exact = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    if (name == "--source") {
      o->sources.push_back(argv[++i]);
      continue;
    }
    if (name == "--sink") {
      o->sink = argv[++i];
      continue;
    }
    uint64_t v = 0;
    if (!ParseNumber(argv[++i], &v)) return false;
    if (name == "--bytes") {
      o->bytes = v;
    } else if (name == "--write" && v > 0 && v <= (1u << 24)) {
      o->write = static_cast<uint32_t>(v);
    } else if (name == "--read" && v > 0 && v <= (1u << 24)) {
      o->read = static_cast<uint32_t>(v);
    } else if (name == "--repeat" && v > 0 && v < 1000) {
      o->repeat = static_cast<int>(v);
    } else {
      return false;
    }
  }
  if (!o->sources.empty()) {
    uint64_t total = 0;
    for (const auto& source : o->sources) {
      std::error_code ec;
      const uint64_t size = std::filesystem::file_size(source, ec);
      if (ec) {
        std::fprintf(stderr, "tarvex-pipe-bench: cannot read %s\n", source.c_str());
        return false;
      }
      total += size;
    }
    o->bytes = total;
  }
  return true;
}

// One transfer of o.bytes; the seconds it took, or a negative number on a pipe failure.
double RunOnce(const Options& o) {
  std::unique_ptr<tarvex::PipeEnd> reader;
  std::unique_ptr<tarvex::PipeEnd> writer;
  if (tarvex::Os::Default().CreatePipe(tarvex::PipeStream::kPipeSizeHint, &reader, &writer) !=
      tarvex::win32::kSuccess) {
    return -1;
  }
  std::vector<uint8_t> source(o.write);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> sink(o.read);

  const auto start = std::chrono::steady_clock::now();
  bool writeFailed = false;
  std::vector<char> sinkBuffer;
  FilePtr sinkFile;
  if (!o.sink.empty()) {
    sinkFile = Open(o.sink, "wb", &sinkBuffer);
    if (!sinkFile) return -1;
  }
  std::function<void()> produce = [&] {
    auto put = [&](uint32_t piece) {
      uint32_t written = 0;
      if (writer->Write(source.data(), piece, &written) != tarvex::win32::kSuccess) {
        writeFailed = true;
      }
      return !writeFailed;
    };
    if (o.sources.empty()) {
      for (uint64_t left = o.bytes; left > 0;) {
        const uint32_t piece = left < o.write ? static_cast<uint32_t>(left) : o.write;
        if (!put(piece)) break;
        left -= piece;
      }
    }
    for (const auto& path : o.sources) {
      FilePtr in = Open(path, "rb", nullptr);
      if (!in) {
        writeFailed = true;
        break;
      }
      size_t got;
      while ((got = std::fread(source.data(), 1, o.write, in.get())) > 0) {
        if (!put(static_cast<uint32_t>(got))) break;
      }
      if (writeFailed) break;
    }
    writer.reset();  // the end of the data
  };
  std::unique_ptr<tarvex::Thread> producer;
  if (tarvex::Os::Default().CreateSuspendedThread(&RunBody, &produce, &producer) !=
          tarvex::win32::kSuccess ||
      producer->Resume() != tarvex::win32::kSuccess) {
    return -1;
  }

  uint64_t received = 0;
  bool readFailed = false;
  for (;;) {
    uint32_t wanted = o.read;
    uint32_t filled = 0;
    bool ended = false;
    do {
      uint32_t got = 0;
      const tarvex::Win32Error error = reader->Read(sink.data() + filled, wanted - filled, &got);
      if (error == tarvex::win32::kBrokenPipe) {
        ended = true;
        break;
      }
      if (error != tarvex::win32::kSuccess) {
        readFailed = true;
        ended = true;
        break;
      }
      filled += got;
    } while (o.exact && filled < wanted);
    received += filled;
    if (sinkFile && filled > 0 && std::fwrite(sink.data(), 1, filled, sinkFile.get()) != filled) {
      readFailed = true;
      break;
    }
    if (ended) break;
  }
  reader.reset();
  if (producer->Join() != tarvex::win32::kSuccess) return -1;
  if (sinkFile && std::fclose(sinkFile.release()) != 0) readFailed = true;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!o.sink.empty()) {
    std::error_code ec;
    std::filesystem::remove(o.sink, ec);
  }
  if (writeFailed || readFailed || received != o.bytes) return -1;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: tarvex-pipe-bench --bytes N --write W --read R [--exact] [--repeat K]\n"
                 "                         [--source FILE]... [--sink FILE]\n");
    return 2;
  }
  for (int run = 0; run < o.repeat; ++run) {
    const double seconds = RunOnce(o);
    if (seconds < 0) {
      std::fprintf(stderr, "tarvex-pipe-bench: the pipe failed\n");
      return 1;
    }
    std::printf("pipe bytes=%" PRIu64 " write=%u read=%u%s%s%s seconds=%.6f mbps=%.1f\n", o.bytes,
                o.write, o.read, o.exact ? " exact" : "", o.sources.empty() ? "" : " from-files",
                o.sink.empty() ? "" : " to-file", seconds,
                static_cast<double>(o.bytes) / seconds / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
