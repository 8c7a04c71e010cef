#!/usr/bin/env bash
# Tiny backups per second (one small database and a log or two each, about 12 log lines)
# through the native
# streams and the real engines, on one thread and on eight, each thread on a storage group of
# its own: what a backup costs besides its bytes, and whether streams wait for each other
# (the log, the library loads). Prints one line of figures per thread count; asserts nothing.
#
#   bash bench/tiny.sh [--build DIR] [--no-build] [--seconds S] [--threads N[,N...]] [--kind K]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
do_build=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --no-build) do_build=0; shift ;;
    --seconds|--threads|--kind) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: bash bench/tiny.sh [--build DIR] [--no-build] [--seconds S] [--threads N,...] [--kind sim|streams|all]" >&2
       exit 2 ;;
  esac
done
if [ "$do_build" = 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DTARVEX_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j"${TARVEX_JOBS:-4}" --target tarvex_tiny_backup_bench >/dev/null
fi
export LD_LIBRARY_PATH="$build/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
exec "$build/bench/tarvex-tiny-backup-bench" "${args[@]}"
