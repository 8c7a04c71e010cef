#pragma once

#include <string>

#include "tests/jnihost/native_methods.h"
#include "tests/jnihost/sim_tool.h"

namespace jnihost {

// Each returns the number of its own failures (the failed JNI checks are counted apart).
int RunScenarios(const NativeLibrary& library, const SimTool& tool);
// The host's checks against deliberate misuse: each must fire exactly as often as expected.
int RunSelfTest();
// A backup and a restore of `mib` MiB of database files, against a raw pipe; prints MB/s.
int RunBenchmark(const NativeLibrary& library, const SimTool& tool, int mib,
                 const std::wstring& work);

}  // namespace jnihost
