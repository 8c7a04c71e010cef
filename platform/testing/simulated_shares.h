// For tests that reach a simulated server's files the way Tarvex reaches a real one: through
// its administrative share (\\SERVER\D$\...) or, on the server itself, its drive letters. The
// POSIX backend's path rules put those under $TARVEX_NETWORK_ROOT, where the simulator keeps
// its servers; the Win32 backend hands paths to Windows as they are, so under Wine the
// prefix's dosdevices are pointed there for the rest of the test (see
// platform/win32/testing/wine_shares.h).
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <string>

#include "platform/win32/testing/wine_shares.h"

#define TARVEX_NEEDS_SIMULATED_SHARES()                                                   \
  if (const std::string tarvex_unmapped = ::tarvex::win32::MapSimulatedSharesUnderWine(); \
      !tarvex_unmapped.empty())                                                           \
  GTEST_SKIP() << tarvex_unmapped
#else
#define TARVEX_NEEDS_SIMULATED_SHARES() static_cast<void>(0)
#endif
