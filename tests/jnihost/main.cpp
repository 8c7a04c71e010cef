// jnihost: plays a 32-bit JVM for Tarvex.dll under Wine.
//
//   jnihost.exe --dll Tarvex.dll --tool tarvex-sim.exe          the scenarios (a CTest test)
//   jnihost.exe --self-test                                     the host's own checks
//   jnihost.exe --dll ... --tool ... --bench MIB --work DIR     the benchmark
//
// The simulated servers live under $TARVEX_NETWORK_ROOT. Exit status 0 only when every
// scenario passed and no JNI check failed.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tests/jnihost/jni_table.h"
#include "tests/jnihost/scenarios.h"
#include "tests/jnihost/vm.h"

int main() {
  using namespace jnihost;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::wstring dll, tool, work = L".";
  int bench = 0;
  bool selfTest = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--dll" && hasValue) {
      dll = argv[++i];
    } else if (arg == L"--tool" && hasValue) {
      tool = argv[++i];
    } else if (arg == L"--bench" && hasValue) {
      bench = std::stoi(argv[++i]);
    } else if (arg == L"--work" && hasValue) {
      work = argv[++i];
    } else if (arg == L"--self-test") {
      selfTest = true;
    } else {
      std::fprintf(
          stderr,
          "usage: jnihost.exe --dll DLL --tool TARVEX-SIM [--bench MIB --work DIR] | --self-test\n");
      return 2;
    }
  }
  if (!selfTest && (dll.empty() || tool.empty())) {
    std::fprintf(stderr, "jnihost: --dll and --tool are needed\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  Vm& vm = Vm::Get();
  InstallJniFunctions(vm);
  vm.AttachCurrentThread("main");
  int failures = 0;
  if (selfTest) {
    // Its checks fail on purpose: only a check that fired other than expected counts.
    failures = RunSelfTest();
    std::printf("jnihost: self-test: %d failures\n", failures);
    std::printf("jnihost: %s\n", failures == 0 ? "PASSED" : "FAILED");
    return failures == 0 ? 0 : 1;
  } else {
    NativeLibrary library;
    if (!library.Load(dll)) return 1;
    int decorated = 0;
    for (const BoundMethod& m : library.methods()) {
      std::printf("jnihost: %s.%s%s -> %s\n", m.method->className, m.method->name,
                  m.method->descriptor, m.exportName.c_str());
      if (m.exportName[0] == '_') ++decorated;
    }
    std::printf(
        "jnihost: %zu native methods bound, %d by stdcall-decorated names, %zu by plain names\n",
        library.methods().size(), decorated, library.methods().size() - decorated);
    const SimTool simTool(tool);
    failures = bench > 0 ? RunBenchmark(library, simTool, bench, work)
                         : RunScenarios(library, simTool);
    library.Unload();
  }
  std::string used;
  for (const auto& [name, count] : vm.used) used += " " + name + "(" + std::to_string(count) + ")";
  std::printf("jnihost: %llu entry-point calls; %d of the %d JNI functions implemented; used:%s\n",
              static_cast<unsigned long long>(EntryPointCalls()), vm.implementedFunctions,
              kJniSlotCount - 4, used.c_str());
  std::printf("jnihost: %d failures, %d failed JNI checks\n", failures, vm.checkFailures);
  const bool passed = failures == 0 && vm.checkFailures == 0;
  // The last line, for CTest: a run that crashes (Wine reports that and may still exit 0)
  // never prints it.
  std::printf("jnihost: %s\n", passed ? "PASSED" : "FAILED");
  return passed ? 0 : 1;
}
