// tarvex-sim.exe, run as a child process: it makes, changes and checks the simulated servers
// under $TARVEX_NETWORK_ROOT.
#pragma once

#include <string>
#include <vector>

namespace jnihost {

class SimTool {
 public:
  explicit SimTool(std::wstring path) : path_(std::move(path)) {}
  // The exit status (-1 when it cannot be started); `output` takes its standard output.
  int Run(const std::vector<std::string>& args, std::string* output = nullptr) const;
  // Runs it and fails (printing its output) unless it exits with `expected`.
  bool Expect(int expected, const std::vector<std::string>& args,
              std::string* output = nullptr) const;

 private:
  std::wstring path_;
};

}  // namespace jnihost
