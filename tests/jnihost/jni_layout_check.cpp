// Holds the host's slot order against the JDK's own jni.h (with the 32-bit Windows jni_md.h):
// a slot out of place would hand the DLL the wrong function. Only offsets are taken from it;
// the host calls nothing through its declarations.
#include <jni.h>

#include <cstddef>

#include "tests/jnihost/jni_table.h"

namespace jnihost {

static_assert(sizeof(void*) == 4, "the host plays a 32-bit JVM");
#define JNIHOST_CHECK(name) \
  static_assert(offsetof(JNINativeInterface_, name) == kSlot_##name * sizeof(void*), #name);
JNIHOST_JNI_FUNCTIONS(JNIHOST_CHECK)
#undef JNIHOST_CHECK
static_assert(sizeof(JNINativeInterface_) == kJniSlotCount * sizeof(void*));

#define JNIHOST_CHECK(name) \
  static_assert(offsetof(JNIInvokeInterface_, name) == kInvoke_##name * sizeof(void*), #name);
JNIHOST_INVOKE_FUNCTIONS(JNIHOST_CHECK)
#undef JNIHOST_CHECK
static_assert(sizeof(JNIInvokeInterface_) == kInvokeSlotCount * sizeof(void*));

}  // namespace jnihost
