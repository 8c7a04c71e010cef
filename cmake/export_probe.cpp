// A JNI library in miniature: an entry point, std templates used the way the core uses them
// (their instantiations stay visible despite -fvisibility=hidden) and one helper marked
// visible by mistake. Linked without the export map, the export check must refuse it.
#include <string>
#include <vector>

namespace {
std::vector<std::string> kept;
}  // namespace

extern "C" __attribute__((visibility("default"))) int ProbeKeep(int n) {
  kept.push_back(std::to_string(n));
  return static_cast<int>(kept.size());
}

extern "C" __attribute__((visibility("default"))) int Java_probe_Probe_keep(int n) {
  return ProbeKeep(n);
}
