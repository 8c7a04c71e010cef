// For tests that need simulated servers: a temporary network root that TARVEX_NETWORK_ROOT
// points at while the object lives, servers made in it, their traces, and where the built
// stand-in libraries and the tool are. Link `tarvex_sim_testing` (which also makes the
// build produce ESEBCLI2.DLL, EDBBCLI.DLL and tarvex-sim first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testing/scoped_temp_dir.h"
#include "simulator/description.h"
#include "simulator/server.h"
#include "simulator/server_tools.h"

namespace tarvex::sim::testing {

class SimNetwork {
 public:
  // Makes the root and sets TARVEX_NETWORK_ROOT (and COMPUTERNAME when given) until destroyed.
  explicit SimNetwork(const std::string& computerName = "");
  ~SimNetwork();
  SimNetwork(const SimNetwork&) = delete;
  SimNetwork& operator=(const SimNetwork&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }

  // Creates a server (failing the test if it can't) and returns it opened.
  Server Create(const CreateOptions& options);
  Server Create(const ServerDescription& description, uint32_t logs);
  // A small Exchange 2000 or 5.5 server named `name` (two databases of 64 KiB and 16 KiB
  // streaming files, three logs of 32 KiB; for 5.5 files of 64 KiB).
  Server CreateSmall2000(const std::string& name, uint64_t seed = 7);
  Server CreateSmall55(const std::string& name, uint64_t seed = 7);

  Server Open(const std::string& name) const;
  // Rewrites the description of `name` after `change` has edited it.
  template <class F>
  void Edit(const std::string& name, F&& change) {
    Server server = Open(name);
    change(server.description());
    Save(server);
  }
  void Save(const Server& server) const;

  // The lines of `<name>/trace.log` (none when it doesn't exist).
  std::vector<std::string> TraceLines(const std::string& name) const;
  // The lines that contain `needle`.
  std::vector<std::string> TraceLinesWith(const std::string& name, const std::string& needle) const;
  void ClearTrace(const std::string& name) const;
  nlohmann::json State(const std::string& name) const;

  // $TARVEX_SIM_DIR, where ESEBCLI2.DLL, EDBBCLI.DLL and tarvex-sim are built.
  static std::filesystem::path SimDirectory();
  static std::filesystem::path EseLibraryPath() { return SimDirectory() / "ESEBCLI2.DLL"; }
  static std::filesystem::path EdbLibraryPath() { return SimDirectory() / "EDBBCLI.DLL"; }
#if defined(_WIN32)
  static std::filesystem::path ToolPath() { return SimDirectory() / "tarvex-sim.exe"; }
#else
  static std::filesystem::path ToolPath() { return SimDirectory() / "tarvex-sim"; }
#endif

 private:
  ScopedTempDir root_;  // removed after the environment is back
  std::optional<std::string> savedRoot_;
  std::optional<std::string> savedComputer_;
  bool setComputer_ = false;
};

// A UTF-16 copy of a UTF-8 text, for calls at the C interface.
std::u16string U16(const std::string& text);
std::string U8(const char16_t* text);

}  // namespace tarvex::sim::testing
