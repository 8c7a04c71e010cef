#!/usr/bin/env bash
# Builds Tarvex and runs every test: the normal build with the Java tests (build/), Tarvex.dll
# for 32-bit Windows with its C++ tests under Wine (build-win32/), the C++ tests under
# AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/) and under ThreadSanitizer
# (build-tsan/), the libFuzzer targets for a short run each (build-fuzz/), and the Java and
# command-line tests in a 32-bit JVM (build-i386/). Installs missing Debian packages first.
#
# Environment: TARVEX_JOBS (parallel jobs; default: the core count, at most 8),
# TARVEX_SKIP_TSAN=1 (skip the ThreadSanitizer run where TSan cannot run at all),
# TARVEX_SKIP_WIN32=1 (skip the Windows build locally; CI always runs it),
# TARVEX_FUZZ_SECONDS (time per fuzz target; default 60), TARVEX_SKIP_FUZZ=1 (skip the fuzz
# stage locally),
# TARVEX_SKIP_I386=1 (skip the 32-bit Linux build locally; CI always runs it).
# Every tree is one of CMakePresets.json's presets, configured, built and tested with
# `cmake --preset`, `cmake --build --preset` and `ctest --preset`: the settings live there.
# Warnings are errors in every tree (TARVEX_WERROR); build-win32 and build-i386 are Release
# builds, so that the build type users make is proven on both compilers.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if [ "${TARVEX_SKIP_WIN32:-0}" = 1 ] && [ "${CI:-}" = true ]; then
  echo "test-all: CI runs the Windows build whatever TARVEX_SKIP_WIN32 says" >&2
  export TARVEX_SKIP_WIN32=0
fi
if [ "${TARVEX_SKIP_I386:-0}" = 1 ] && [ "${CI:-}" = true ]; then
  echo "test-all: CI runs the 32-bit Linux build whatever TARVEX_SKIP_I386 says" >&2
  export TARVEX_SKIP_I386=0
fi

# The 32-bit build's JDK, unpacked into its tree (the system's JDK stays as it is).
i386_jdk=$root/build-i386/jdk
TARVEX_I386_JDK_DIR=$i386_jdk bash scripts/install-deps.sh ||
  { echo "test-all: installing the dependencies failed" >&2; exit 1; }

cores=$(nproc 2>/dev/null || echo 2)
jobs=${TARVEX_JOBS:-$((cores < 8 ? cores : 8))}

failures=()
started=$SECONDS

stage() { printf '\n=== %s (%ds)\n' "$*" $((SECONDS - started)); }

# build PRESET DIR PREFIX: configure, build and test the preset's tree DIR. PREFIX is a command
# that runs the build and the tests (gtest's test discovery runs the binaries while building).
build() {
  local preset=$1 dir=$2 prefix=$3
  stage "configure $dir"
  cmake --preset "$preset" || return 1
  stage "build $dir"
  $prefix cmake --build --preset "$preset" -j "$jobs" || return 1
  stage "test $dir"
  $prefix ctest --preset "$preset" -j "$jobs" || return 1
}

# sanitizer_prefix FLAGS: "" when a program built with FLAGS runs here, "setarch ... -R" when
# it only runs without address-space randomisation (TSan aborts with "unexpected memory
# mapping" under high vm.mmap_rnd_bits), exit 1 when it does not run at all.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
sanitizer_prefix() {
  local exe="$probe_dir/probe-${1//[^a-z]/_}"
  printf '%s\n' '#include <thread>' \
    'int main() { int x = 0; std::thread t([&] { x = 1; }); t.join(); return x - 1; }' \
    >"$probe_dir/probe.cpp"
  g++ -std=c++20 -g "$1" "$probe_dir/probe.cpp" -o "$exe" -pthread || return 1
  if "$exe" >/dev/null 2>&1; then
    echo ""
  elif setarch "$(uname -m)" -R "$exe" >/dev/null 2>&1; then
    echo "setarch $(uname -m) -R"
  else
    return 1
  fi
}

# LeakSanitizer needs ptrace-free stop-the-world; find out whether it works here.
leaks_detected() {
  printf '%s\n' '#include <cstdlib>' \
    'int main() { void* volatile p = std::malloc(64); p = nullptr; return 0; }' \
    >"$probe_dir/leak.cpp"
  g++ -g -O0 -fsanitize=address "$probe_dir/leak.cpp" -o "$probe_dir/leak" || return 1
  local report
  report=$(ASAN_OPTIONS=detect_leaks=1 $1 "$probe_dir/leak" 2>&1)
  grep -q "LeakSanitizer: detected memory leaks" <<<"$report"
}

# 1. The normal build, with the Java classes and tests.
build normal build "" || failures+=("build (normal)")

# 2. Tarvex.dll and its tests for 32-bit Windows, cross-built with mingw-w64 and run under
# Wine in the build tree's own 32-bit prefix.
if [ "${TARVEX_SKIP_WIN32:-0}" = 1 ]; then
  echo "test-all: TARVEX_SKIP_WIN32=1: the Windows build is skipped" >&2
else
  build win32 build-win32 "" || failures+=("build-win32 (32-bit Windows, tests under Wine)")
  # The tests leave the build prefix's Wine session idling for a while: end it now.
  if [ -d build-win32/wineprefix ] && command -v wineserver >/dev/null; then
    WINEPREFIX="$root/build-win32/wineprefix" wineserver -k 2>/dev/null || true
  fi
  # jnihost's own prefix likewise.
  if [ -d build-win32/tests/jnihost/wineprefix ] && command -v wineserver >/dev/null; then
    WINEPREFIX="$root/build-win32/tests/jnihost/wineprefix" wineserver -k 2>/dev/null || true
  fi
fi

# 3. AddressSanitizer + UndefinedBehaviorSanitizer.
if asan_prefix=$(sanitizer_prefix -fsanitize=address,undefined); then
  detect_leaks=0
  if leaks_detected "$asan_prefix"; then
    detect_leaks=1
  else
    echo "test-all: LeakSanitizer does not work here; leaks are not checked" >&2
  fi
  # The preset adds its own options in front of these.
  ASAN_OPTIONS="detect_leaks=$detect_leaks" UBSAN_OPTIONS="" build asan build-asan "$asan_prefix" \
    || failures+=("build-asan (AddressSanitizer + UndefinedBehaviorSanitizer)")
else
  failures+=("build-asan: programs built with -fsanitize=address,undefined do not run here")
fi

# 4. ThreadSanitizer.
if [ "${TARVEX_SKIP_TSAN:-0}" = 1 ]; then
  echo "test-all: TARVEX_SKIP_TSAN=1: the ThreadSanitizer run is skipped" >&2
elif tsan_prefix=$(sanitizer_prefix -fsanitize=thread); then
  [ -n "$tsan_prefix" ] && echo "test-all: ThreadSanitizer runs under '$tsan_prefix'"
  TSAN_OPTIONS="" build tsan build-tsan "$tsan_prefix" || failures+=("build-tsan (ThreadSanitizer)")
else
  failures+=("build-tsan: programs built with -fsanitize=thread do not run here (TARVEX_SKIP_TSAN=1 skips them)")
fi

# 5. The libFuzzer targets, each for TARVEX_FUZZ_SECONDS (default 60) from real backups.
if [ "${TARVEX_SKIP_FUZZ:-0}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "test-all: TARVEX_SKIP_FUZZ=1: the fuzz stage is skipped (CI always runs it)" >&2
else
  stage "fuzz build-fuzz"
  TARVEX_JOBS=$jobs bash tests/fuzz/run.sh --build build-fuzz || failures+=("build-fuzz (libFuzzer)")
fi

# 6. 32-bit Linux, Release: libTarvex.so, the simulator and the tool built with -m32, and the
# Java and command-line tests in a real 32-bit JVM (the i386 JDK unpacked above, which the
# preset names). The C++ tests run in the other trees; the preset builds and runs only what
# the JVM needs, and `cmake --build build-i386` builds the rest too.
if [ "${TARVEX_SKIP_I386:-0}" = 1 ]; then
  echo "test-all: TARVEX_SKIP_I386=1: the 32-bit Linux build is skipped" >&2
else
  build i386 build-i386 "" || failures+=("build-i386 (32-bit Linux, Release, tests in a 32-bit JVM)")
fi

stage "done"
if ((${#failures[@]})); then
  printf 'test-all: FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "test-all: all builds and tests passed"
