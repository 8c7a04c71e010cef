#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tarvex.
#
# Environment: TARVEX_SKIP_WIN32=1 leaves out what only the Windows stage needs (the mingw-w64
# cross compiler and 32-bit Wine, which needs the i386 architecture); TARVEX_SKIP_I386=1 what
# only the 32-bit Linux stage needs (the i386 zlib its JVM loads). TARVEX_I386_JDK_DIR=DIR also
# unpacks the i386 JDK into DIR (scripts/unpack-i386-jdk.sh), leaving the system's JDK as it is.
set -euo pipefail
packages=(build-essential cmake g++ g++-multilib googletest libgtest-dev libgmock-dev
  libbenchmark-dev nlohmann-json3-dev openjdk-17-jdk-headless junit5 libpicocli-java
  python3
  clang libclang-rt-14-dev)  # clang and its libFuzzer runtime: the fuzz stage
sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
update=0
if [ "${TARVEX_SKIP_WIN32:-0}" != 1 ]; then
  packages+=(g++-mingw-w64-i686-posix wine wine32:i386)
fi
if [ "${TARVEX_SKIP_I386:-0}" != 1 ]; then
  packages+=(zlib1g:i386)
fi
if [ "${TARVEX_SKIP_WIN32:-0}" != 1 ] || [ "${TARVEX_SKIP_I386:-0}" != 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
    update=1
  fi
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  update=1
fi
if ((update)); then
  $sudo_cmd apt-get update -qq
fi
if ((${#missing[@]})); then
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "${TARVEX_I386_JDK_DIR:-}" ] && [ "${TARVEX_SKIP_I386:-0}" != 1 ]; then
  bash "$(dirname "${BASH_SOURCE[0]}")/unpack-i386-jdk.sh" "$TARVEX_I386_JDK_DIR" >/dev/null
fi
