// A JNI library in miniature for the Windows export check: one stdcall entry point, std
// templates used the way the core uses them and, with TARVEX_PROBE_LEAK, one helper
// exported by mistake, which the check must refuse.
#include <string>
#include <vector>

#include <jni.h>

namespace {
std::vector<std::string> kept;
}  // namespace

#if defined(TARVEX_PROBE_LEAK)
#define PROBE_HELPER extern "C" __declspec(dllexport)
#else
#define PROBE_HELPER static
#endif

PROBE_HELPER int ProbeKeep(int n) {
  kept.push_back(std::to_string(n));
  return static_cast<int>(kept.size());
}

extern "C" JNIEXPORT jint JNICALL Java_probe_Probe_keep(JNIEnv*, jclass, jint n) {
  return ProbeKeep(n);
}
