// For tests that reach a simulated server's files the way Tarvex reaches a real one: through
// its administrative share (\\SERVER\D$\...) or, on the server itself, its drive letters. The
// POSIX backend's path rules put those under $TARVEX_NETWORK_ROOT, where the simulator keeps
// its servers; the Win32 backend hands paths to Windows as they are, and Wine has no shares.
// Such tests run on POSIX only.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#define TARVEX_NEEDS_SIMULATED_SHARES() \
  GTEST_SKIP() << "reaches a simulated server through its shares or drive letters (POSIX only)"
#else
#define TARVEX_NEEDS_SIMULATED_SHARES() static_cast<void>(0)
#endif
