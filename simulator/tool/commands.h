// The commands of tarvex-sim, runnable in process (the tests do) and from main.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvex::sim::tool {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;  // refused, or `check` found differences
inline constexpr int kUsage = 2;

// Runs tarvex-sim with `args` (without the program name).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvex::sim::tool
