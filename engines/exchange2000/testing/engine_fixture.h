// For the engine tests: one backup or restore driven through its stream with the real
// provider factories, against simulated servers, and the Tarvex.log lines it left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/testing/exchange2000_stream.h"
#include "platform/hresult.h"
#include "platform/os.h"
#include "platform/testing/log_file.h"  // ClearLog, LogLines
#include "platform/testing/scoped_test_directory.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex::testing {

using Bytes = std::vector<uint8_t>;

// The small server's one storage group.
inline constexpr char16_t kComponent[] = u"Microsoft Information Store|First Storage Group";

// A test of its own current directory (so Tarvex.log is its own) and simulated network, with
// the trace of the server EXCH1.
class Exchange2000EngineTest : public ::testing::Test {
 protected:
  std::vector<std::string> Trace(const std::string& needle) {
    return net_.TraceLinesWith("EXCH1", needle);
  }
  // What the client must never do to the library: call on an ended context, leak a list,
  // leave a file open.
  void ExpectNoClientFault() { EXPECT_EQ(Trace("CLIENT-FAULT"), std::vector<std::string>()); }

  ScopedTestDirectory directory_;
  sim::testing::SimNetwork net_;
  Os& os_ = Os::Default();
};

struct BackupRun {
  HRESULT start = kSOk;   // what Open returned
  HRESULT result = kSOk;  // the final result after the close
  Bytes bytes;            // everything read from the stream
};

struct BackupOptions {
  bool logsOnly = false;
  bool keepLogs = false;
  uint32_t piece = 65536;  // bytes asked for in each read
  // The client closes early once it has read this many bytes; none: read to the end.
  std::optional<size_t> closeAfterBytes;
  // Runs on the reading thread after each piece, with the bytes read so far.
  std::function<void(size_t)> afterRead;
};

// Opens a backup stream, reads it to its end (or as far as the options say), closes it.
BackupRun RunBackup(Os& os, const std::u16string& server, const std::u16string& component,
                    const BackupOptions& options = {});

// Opens a restore stream, writes `bytes` into it in pieces of `piece` bytes (stopping when
// a write fails because the worker has gone), closes it: the final result.
HRESULT RunRestore(Os& os, const std::u16string& server, const Bytes& bytes,
                   uint32_t piece = 65536);

// The stream after its version word read back as the restore reads it; the test fails on
// a stream that does not read whole.
exchange2000::testing::StorageGroup ParseBackup(const Bytes& bytes);
// The version word and the storage group written as a stream.
Bytes StreamOf(const exchange2000::testing::StorageGroup& group);

// Offsets in the version-word-led stream of `group`: where the database records end (the
// first file header), where the first database file's bytes end, where the last one's end
// (the log header).
size_t EndOfDatabaseRecords(const exchange2000::testing::StorageGroup& group);
size_t EndOfFirstFile(const exchange2000::testing::StorageGroup& group);
size_t EndOfDatabaseFiles(const exchange2000::testing::StorageGroup& group);

// Whether Tarvex.log in the current directory has `line` (without its time prefix).
bool Logged(const std::string& line);

// The entries of a UTF-16 multi-string, as UTF-8.
std::vector<std::string> Entries(const std::u16string& multiString);

// A host file's bytes (empty when it cannot be read).
Bytes ReadHostFile(const std::string& path);

}  // namespace tarvex::testing
