/*
 * Builds simulated servers under a temporary root and points the process environment at it for the
 * object's lifetime. The Create functions write a server to disk and hand it back through Open,
 * while the trace and state readers find its directory by name, ignoring case. Most failures are
 * reported as non-fatal gtest failures, so a helper still returns and the test goes on with an
 * empty or default value.
 */
#include "simulator/testing/sim_fixture.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "simulator/os_seam.h"
#include "simulator/state.h"
#include "simulator/text.h"
#include "simulator/trace.h"

namespace tarvex::sim::testing {

namespace fs = std::filesystem;

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, so that Restore can
// tell them apart.
std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  os::SetEnvironment(name, value ? value->c_str() : nullptr);
}

}  // namespace

// The old values are saved before they are overwritten. The environment belongs to the whole
// process: with two of these objects alive the later one's root applies, and they must be
// destroyed in reverse order to bring the first values back.
SimNetwork::SimNetwork(const std::string& computerName) {
  if (root().empty()) ADD_FAILURE() << "cannot make a temporary network root";
  savedRoot_ = GetEnv("TARVEX_NETWORK_ROOT");
  os::SetEnvironment("TARVEX_NETWORK_ROOT", root().string().c_str());
  if (!computerName.empty()) {
    savedComputer_ = GetEnv("COMPUTERNAME");
    // A flag of its own is needed because an empty `savedComputer_` can also mean that
    // COMPUTERNAME was unset before.
    setComputer_ = true;
    os::SetEnvironment("COMPUTERNAME", computerName.c_str());
  }
}

SimNetwork::~SimNetwork() {
  Restore("TARVEX_NETWORK_ROOT", savedRoot_);
  if (setComputer_) Restore("COMPUTERNAME", savedComputer_);
}

Server SimNetwork::Create(const CreateOptions& options) {
  return Create(MakeDescription(options), options.logs);
}

Server SimNetwork::Create(const ServerDescription& description, uint32_t logs) {
  std::string error;
  // EXPECT doesn't stop the test, so after a failed creation Open still runs and may report a
  // second failure.
  EXPECT_TRUE(CreateServer(root(), description, logs, &error)) << error;
  return Open(description.name);
}

Server SimNetwork::CreateSmall2000(const std::string& name, uint64_t seed) {
  CreateOptions o;
  o.kind = ServerKind::kExchange2000;
  o.name = name;
  o.seed = seed;
  o.databases = 2;
  o.databaseSize = 64 << 10;
  o.streamingSize = 16 << 10;
  o.logs = 3;
  o.logSize = 32 << 10;
  return Create(o);
}

Server SimNetwork::CreateSmall55(const std::string& name, uint64_t seed) {
  CreateOptions o;
  o.kind = ServerKind::kExchange55;
  o.name = name;
  o.seed = seed;
  o.databaseSize = 64 << 10;
  o.logs = 3;
  o.logSize = 32 << 10;
  return Create(o);
}

Server SimNetwork::Open(const std::string& name) const {
  Server server;
  std::string error;
  EXPECT_EQ(Server::OpenAt(root(), name, &server, &error), ServerError::kNone) << error;
  return server;
}

void SimNetwork::Save(const Server& server) const {
  std::string error;
  EXPECT_TRUE(SaveDescription(server.directory(), server.description(), &error)) << error;
}

// An unknown server and a missing trace file both give no lines, so an empty result alone doesn't
// prove that the server exists.
std::vector<std::string> SimNetwork::TraceLines(const std::string& name) const {
  std::vector<std::string> lines;
  fs::path directory;
  if (!FindEntryIgnoringCase(root(), name, &directory)) return lines;
  std::ifstream in(directory / kTraceFileName);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SimNetwork::TraceLinesWith(const std::string& name,
                                                    const std::string& needle) const {
  std::vector<std::string> lines;
  for (auto& line : TraceLines(name)) {
    // A plain substring match that respects case; an empty needle keeps all lines.
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

void SimNetwork::ClearTrace(const std::string& name) const {
  fs::path directory;
  std::error_code ec;
  // Removing a trace that doesn't exist is no error, so this can be called before the first traced
  // call.
  if (FindEntryIgnoringCase(root(), name, &directory)) fs::remove(directory / kTraceFileName, ec);
}

// An unknown server gives a null json without failing the test; a known server with no state file
// yet gives an empty object.
nlohmann::json SimNetwork::State(const std::string& name) const {
  nlohmann::json state;
  fs::path directory;
  if (FindEntryIgnoringCase(root(), name, &directory)) {
    EXPECT_TRUE(StateStore(directory).Read(&state));
  }
  return state;
}

fs::path SimNetwork::SimDirectory() {
  auto dir = GetEnv("TARVEX_SIM_DIR");
  if (!dir) ADD_FAILURE() << "TARVEX_SIM_DIR is not set";
  // Without the variable the path is empty, so the library paths built on it shrink to bare file
  // names.
  return dir ? fs::path(*dir) : fs::path();
}

std::u16string U16(const std::string& text) { return ToUtf16(text); }
// A null pointer becomes visible text, so a comparison in a test fails readably instead of
// crashing.
std::string U8(const char16_t* text) { return text ? ToUtf8(std::u16string_view(text)) : "(null)"; }

}  // namespace tarvex::sim::testing
