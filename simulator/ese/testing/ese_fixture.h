// What the ESEBCLI2.DLL tests share: a network with servers, the library loaded by path as
// Tarvex loads it, and the usual steps of a conversation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/content.h"
#include "simulator/ese/ese_codes.h"
#include "simulator/logs.h"
#include "simulator/testing/sim_fixture.h"
#include "simulator/testing/vendor_library.h"
#include "simulator/text.h"

namespace tarvex::sim::ese {

using testing::SimNetwork;
using testing::U16;
using testing::U8;

class EseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library.Load(SimNetwork::EseLibraryPath().string())) << library.error();
    ASSERT_TRUE(ese.Bind(library));
  }

  struct Prepared {
    int32_t hr = 0;
    void* context = nullptr;
    uint32_t count = 0;
    EseInstanceRecord* instances = nullptr;
  };

  Prepared Prepare(const std::string& server,
                   const std::string& service = "Microsoft Information Store") {
    Prepared p;
    p.hr =
        ese.Prepare(U16(server).c_str(), U16(service).c_str(), &p.count, &p.instances, &p.context);
    return p;
  }

  // Opens `path` in the backup and reads it whole in pieces of `piece` bytes.
  int32_t ReadWhole(void* context, const std::string& path, uint32_t piece,
                    std::vector<uint8_t>* data, uint64_t* announced = nullptr,
                    uint32_t* largestPiece = nullptr) {
    void* file = nullptr;
    uint64_t size = 0;
    int32_t hr = ese.OpenFile(context, U16(path).c_str(), 0x20000, 1, &file, &size);
    if (hr < 0) return hr;
    if (announced) *announced = size;
    data->clear();
    std::vector<uint8_t> buffer(piece);
    for (;;) {
      uint32_t read = 0;
      hr = ese.ReadFile(context, file, buffer.data(), piece, &read);
      if (hr < 0) break;
      if (largestPiece) *largestPiece = std::max(*largestPiece, read);
      if (read == 0) break;
      data->insert(data->end(), buffer.begin(), buffer.begin() + read);
    }
    int32_t closed = ese.CloseFile(context, file);
    return hr < 0 ? hr : closed;
  }

  std::vector<uint8_t> Expected(const Server& server, const std::string& drivePath) {
    for (const auto& s : server.description().services) {
      for (const auto& g : s.storageGroups) {
        for (const auto& db : g.databases) {
          for (const auto& f : db.files) {
            if (f.path != drivePath) continue;
            std::vector<uint8_t> data(f.size);
            FillContent(ContentKey(server.description().contentSeed, DatabaseFileIdentity(f.path)),
                        0, data.data(), data.size());
            return data;
          }
        }
      }
    }
    ADD_FAILURE() << "no database file " << drivePath;
    return {};
  }

  static const StorageGroup& Group(const Server& s) {
    return s.description().services.at(0).storageGroups.at(0);
  }

  // The call names of the trace, in order.
  std::vector<std::string> Calls(const std::string& server) {
    std::vector<std::string> calls;
    for (const auto& line : net.TraceLines(server)) {
      size_t start = line.find(' ', line.find(" c") + 1) + 1;
      calls.push_back(line.substr(start, line.find_first_of("( ", start) - start));
    }
    return calls;
  }

  // The call names that are not free functions or reads, for order checks.
  static std::vector<std::string> Without(std::vector<std::string> calls,
                                          const std::vector<std::string>& dropped) {
    std::vector<std::string> kept;
    for (auto& c : calls) {
      if (std::find(dropped.begin(), dropped.end(), c) == dropped.end()) kept.push_back(c);
    }
    return kept;
  }

  SimNetwork net;  // outlives the library, whose unload traces into the servers
  testing::LoadedLibrary library;
  testing::EseFunctions ese;
};

}  // namespace tarvex::sim::ese
