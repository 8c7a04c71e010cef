// For the Exchange 5.5 engine tests: a simulated Exchange 5.5 server (with COMPUTERNAME set
// to its name, since a 5.5 restore writes the server's drive paths on the local computer),
// backups and restores through real streams and the real provider factories, and streams
// built by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engines/engine_choice.h"
#include "format/exchange55_writer.h"
#include "format/memory_bytes.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "simulator/testing/sim_fixture.h"
#include "streams/testing/doubles.h"

namespace tarvex::testing {

inline constexpr char kServer55[] = "OLD55";
inline constexpr char16_t kMdb[] = u"Exchange MDB Database";
inline constexpr char16_t kDs[] = u"Exchange DS Database";

class Exchange55EngineTest : public ::testing::Test {
 protected:
  Exchange55EngineTest() : net_(kServer55) {}

  // A small server: PRIV.EDB (1) and PUB.EDB (2) of 64 KiB for MDB, DIR.EDB (3) for DS,
  // three closed logs of 32 KiB each (0x21 and 0x22).
  void SetUp() override { net_.CreateSmall55(kServer55); }

  HRESULT Backup(std::u16string_view component, bool logsOnly, bool keepLogs, std::string* bytes,
                 std::u16string_view server = u"OLD55") {
    BackupInputStream stream(os_, backups_);
    HRESULT hr = stream.Open(logsOnly, keepLogs, server, component);
    if (Succeeded(hr)) (void)ReadToEnd(stream, bytes);
    stream.ClientClose();
    return stream.Result();
  }

  HRESULT Restore(const std::string& bytes, std::u16string_view server = u"OLD55") {
    RestoreOutputStream stream(os_, restores_);
    HRESULT hr = stream.Open(server);
    // A worker that stops early closes its end; the close reports why.
    if (Succeeded(hr)) (void)WriteAll(stream, bytes);
    stream.ClientClose();
    return stream.Result();
  }

  // The trace lines of one call on the server.
  std::vector<std::string> Calls(const std::string& call) const {
    return net_.TraceLinesWith(kServer55, " " + call + "(");
  }
  std::vector<std::string> ClientFaults() const {
    return net_.TraceLinesWith(kServer55, "CLIENT-FAULT");
  }

  sim::Server Server() const { return net_.Open(kServer55); }

  void StopStoreAndWipe() {
    sim::Server server = Server();
    std::string error;
    ASSERT_TRUE(sim::SetStoreRunning(server, false, &error)) << error;
    ASSERT_TRUE(sim::WipeServer(server, &error)) << error;
  }

  void SetFaults(std::vector<sim::Fault> faults) {
    sim::Server server = Server();
    std::string error;
    ASSERT_TRUE(sim::SetFaults(server, std::move(faults), &error)) << error;
  }

  // The bytes of a file at a drive path of the server.
  std::string FileAt(const std::string& drivePath) const {
    std::filesystem::path host;
    EXPECT_TRUE(Server().HostPath(drivePath, &host)) << drivePath;
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool ExistsAt(const std::string& drivePath) const {
    std::filesystem::path host;
    return Server().HostPath(drivePath, &host) && std::filesystem::exists(host);
  }

  ScopedTestDirectory directory_;  // Tarvex.log is the test's own
  sim::testing::SimNetwork net_;
  TestOs os_;
  ExchangeBackupProviderFactory backups_;
  ExchangeRestoreProviderFactory restores_;
};

// A stream with the version word 55, built element by element with the layout's writer.
class Stream55 {
 public:
  Stream55() { Raw(std::string("\x37\0\0\0", 4)); }

  Stream55& Header(const char16_t* component, uint32_t fileCount) {
    EXPECT_EQ(exchange55::WriteStreamHeaderAndName(sink_, component, fileCount), kSOk);
    return *this;
  }
  Stream55& File(uint16_t typeCode, const std::u16string& name, const std::string& content) {
    EXPECT_EQ(exchange55::WriteFileHeaderAndName(sink_, typeCode, name.c_str(), content.size()),
              kSOk);
    return Raw(content);
  }
  Stream55& Logs(uint32_t count) {
    EXPECT_EQ(exchange55::WriteLogHeader(sink_, count), kSOk);
    return *this;
  }
  Stream55& Raw(const std::string& bytes) {
    if (!bytes.empty()) {
      EXPECT_EQ(sink_.WriteExact(bytes.data(), static_cast<uint32_t>(bytes.size())), kSOk);
    }
    return *this;
  }
  std::string bytes() const { return std::string(sink_.bytes().begin(), sink_.bytes().end()); }

 private:
  MemorySink sink_;
};

}  // namespace tarvex::testing
