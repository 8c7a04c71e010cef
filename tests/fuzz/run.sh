#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in their own tree, makes their seeds
# (real backups of small simulated servers) and runs each target for a while. Prints one
# line per target,
#
#   fuzz <target>: <executions> executions, <findings> findings, <seconds> s
#
# then "fuzz: <n> targets, <executions> executions, <findings> findings, <seconds> s", and
# exits non-zero when any target found something (or could not run). A finding is an input
# that crashed, leaked, broke a property, ran out of memory or took longer than 10 s; it is
# kept under <build>/tests/fuzz/findings/<target>/.
#
# Usage: tests/fuzz/run.sh [--full] [--seconds N] [--jobs N] [--build DIR] [TARGET...]
#   --seconds N  time per target (default $TARVEX_FUZZ_SECONDS, else 60: the short form)
#   --full       the long form: $TARVEX_FUZZ_LONG_SECONDS (default 600) per target
#   --jobs N     targets run at once (default $TARVEX_JOBS, else the core count, at most 8)
#   --build DIR  the fuzz build tree (default build-fuzz)
#   TARGET       a subset: exchange2000_reader exchange55_reader stream_verifier reg_file
#                path_rules (default all)
# The corpus each target grows is kept in <build>/tests/fuzz/corpus/<target>/ and used again
# by the next run; remove it to start from the seeds alone.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${TARVEX_FUZZ_SECONDS:-60}
cores=$(nproc 2>/dev/null || echo 2)
jobs=${TARVEX_JOBS:-$((cores < 8 ? cores : 8))}
build=build-fuzz
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --full) seconds=${TARVEX_FUZZ_LONG_SECONDS:-600}; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(exchange2000_reader exchange55_reader stream_verifier reg_file path_rules)
[[ $build = /* ]] || build=$root/$build
fuzzdir=$build/tests/fuzz
here=$root/tests/fuzz

# What each target reads: its seed directories, dictionary and longest input.
seeds_of() {
  case $1 in
    exchange2000_reader) echo "$fuzzdir/seeds/2000" ;;
    exchange55_reader) echo "$fuzzdir/seeds/55" ;;
    stream_verifier) echo "$fuzzdir/seeds/2000 $fuzzdir/seeds/55" ;;
    reg_file) echo "$here/seeds/reg" ;;
    path_rules) echo "$here/seeds/paths" ;;
  esac
}
options_of() {
  case $1 in
    exchange2000_reader|exchange55_reader|stream_verifier) echo "-dict=$here/layouts.dict -max_len=65536" ;;
    reg_file) echo "-dict=$here/registry.dict -max_len=16384" ;;
    path_rules) echo "-dict=$here/paths.dict -max_len=4096" ;;
    *) return 1 ;;
  esac
}
for target in "${targets[@]}"; do
  options_of "$target" >/dev/null || { echo "fuzz: no target $target" >&2; exit 2; }
done

started=$SECONDS
binaries=()
for target in "${targets[@]}"; do binaries+=("${target}_fuzz"); done
# The fuzz preset's tree, or the same settings in another directory.
mkdir -p "$build"
(cd "$root" && cmake --preset fuzz -B "$build") >"$build/fuzz-configure.log" 2>&1 \
  || { cat "$build/fuzz-configure.log" >&2; echo "fuzz: configuring $build failed" >&2; exit 1; }
built_by=("$build")
[ "$build" = "$root/build-fuzz" ] && built_by=(--preset fuzz)
(cd "$root" && cmake --build "${built_by[@]}" -j "$jobs" --target "${binaries[@]}" tarvex-fuzz-seeds) \
  >"$build/fuzz-build.log" 2>&1 \
  || { tail -50 "$build/fuzz-build.log" >&2; echo "fuzz: building the targets failed" >&2; exit 1; }
build_seconds=$((SECONDS - started))

# LeakSanitizer needs ptrace-free stop-the-world; where it can't work a leak check would
# fail every target, so it is left out there.
detect_leaks=${TARVEX_FUZZ_DETECT_LEAKS:-}
if [ -z "$detect_leaks" ]; then
  probe=$(mktemp -d)
  printf '%s\n' '#include <stdlib.h>' 'int main(void) { void* volatile p = malloc(64); p = 0; return 0; }' >"$probe/leak.c"
  detect_leaks=0
  if clang -g -O0 -fsanitize=address "$probe/leak.c" -o "$probe/leak" 2>/dev/null &&
     ASAN_OPTIONS=detect_leaks=1 "$probe/leak" 2>&1 | grep -q "LeakSanitizer: detected memory leaks"; then
    detect_leaks=1
  fi
  rm -rf "$probe"
fi
[ "$detect_leaks" = 1 ] || echo "fuzz: LeakSanitizer does not work here; leaks are not checked" >&2

rm -rf "$fuzzdir/seeds"
LD_LIBRARY_PATH="$build/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ASAN_OPTIONS="detect_leaks=$detect_leaks" \
  "$fuzzdir/tarvex-fuzz-seeds" "$fuzzdir/seeds" >"$fuzzdir/seeds.log" 2>&1 \
  || { cat "$fuzzdir/seeds.log" >&2; echo "fuzz: making the seed backups failed" >&2; exit 1; }

# run_target TARGET: one run; writes its line to <fuzzdir>/run/TARGET/result.
run_target() {
  local target=$1 work=$fuzzdir/run/$1 findings=$fuzzdir/findings/$1 corpus=$fuzzdir/corpus/$1
  rm -rf "$work"
  # A directory where Tarvex.log would be: the readers' log lines are dropped, not written
  # a million times.
  mkdir -p "$work/Tarvex.log" "$findings" "$corpus"
  local before after begin=$SECONDS status
  before=$(find "$findings" -type f | wc -l)
  # shellcheck disable=SC2046
  (cd "$work" && ASAN_OPTIONS="detect_leaks=$detect_leaks:allocator_may_return_null=1" \
     UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
     "$fuzzdir/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -detect_leaks="$detect_leaks" $(options_of "$target") \
       -artifact_prefix="$findings/" "$corpus" $(seeds_of "$target") >"$work/output.log" 2>&1)
  status=$?
  after=$(find "$findings" -type f | wc -l)
  local found=$((after - before)) executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/output.log" | tail -1)
  [ -n "$executions" ] || executions=$(grep -o '^#[0-9]*' "$work/output.log" | tail -1 | tr -d '#')
  [ -n "$executions" ] || executions=0
  # A run that failed without leaving its input still failed.
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi
  echo "fuzz $target: $executions executions, $found findings, $((SECONDS - begin)) s" >"$work/result"
}

for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  run_target "$target" &
done
wait

total_executions=0
total_findings=0
for target in "${targets[@]}"; do
  line=$(cat "$fuzzdir/run/$target/result" 2>/dev/null || echo "fuzz $target: 0 executions, 1 findings, 0 s")
  echo "$line"
  read -r executions findings < <(sed -E 's/.*: ([0-9]+) executions, ([0-9]+) findings.*/\1 \2/' <<<"$line")
  total_executions=$((total_executions + executions))
  total_findings=$((total_findings + findings))
  if ((findings)); then
    echo "fuzz $target: see $fuzzdir/run/$target/output.log and $fuzzdir/findings/$target/" >&2
    tail -30 "$fuzzdir/run/$target/output.log" >&2
  fi
done
echo "fuzz: ${#targets[@]} targets, $total_executions executions, $total_findings findings," \
  "$((SECONDS - started)) s (building $build_seconds s)"
((total_findings == 0))
