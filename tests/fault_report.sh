#!/usr/bin/env bash
# Every failure road walked, in one report: the vendor and OS fault loops, the fuzz targets,
# the races under ThreadSanitizer, killed JVMs and stalled peers, with the time each took.
#
#   bash tests/fault_report.sh [--full] [--build DIR] [--tsan-build DIR] [--fuzz-build DIR]
#
# The short form is what CI runs (each fault loop fails every call one way, the race runs
# 3 s, stalled peers pause 2 s, each fuzz target 60 s); --full fails every call both ways,
# runs the race for 60 s, pauses for 10 s and runs the fuzz targets' long form. It builds
# what it needs in DIR (default build/), runs the race in the ThreadSanitizer tree when it
# exists (--tsan-build, default build-tsan/) and the fuzz targets when their tree exists
# (--fuzz-build, default build-fuzz/; tests/fuzz/run.sh makes it). Exit status 0 when every
# figure that must be 0 is 0.
set -uo pipefail

full=0
build=build
tsan=build-tsan
fuzz_build=build-fuzz
while [ $# -gt 0 ]; do
  case $1 in
    --full) full=1 ;;
    --build) build=$2; shift ;;
    --tsan-build) tsan=$2; shift ;;
    --fuzz-build) fuzz_build=$2; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fault_report: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
cd "$(dirname "$0")/.." || exit 2
jobs=${TARVEX_JOBS:-4}
if [ "$full" = 1 ]; then
  form=full stall=10
else
  form=short stall=2
fi
export TARVEX_FAULT_LOOPS=$form TARVEX_STALL_SECONDS=$stall
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
report=()

[ -d "$build" ] || cmake -S . -B "$build" >/dev/null || exit 1
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || {
  tail -30 "$work/build.log"
  echo "fault_report: building $build failed" >&2
  exit 1
}

# sum_loop FILE KIND: adds up the "fault-loop KIND | road | runs N | ... | T s" lines of FILE.
sum_loop() {
  grep -o "fault-loop $2 |.*" "$1" | awk -F' [|] ' '
    { roads++
      for (i = 3; i < NF; i++) {
        name = $i; sub(/ [0-9]+$/, "", name); value = $i; sub(/.* /, "", value)
        if (!(name in sum)) order[++k] = name
        sum[name] += value
      }
      seconds += $NF + 0 }
    END { printf "%d roads", roads
          for (j = 1; j <= k; j++) printf " | %s %d", order[j], sum[order[j]]
          printf " | %.1f s in the tests\n", seconds }'
}

# figure TEXT NAME: the number after NAME in TEXT.
figure() { sed -n "s/.*$2 \([0-9][0-9]*\).*/\1/p" <<<"$1" | head -1; }

# 1 and 2: the loops of the normal build, through CTest (one test per road).
start=$SECONDS
(cd "$build" && ctest -j "$jobs" -R '^Roads/(Vendor|Os)FaultLoop' -V --timeout 1800) \
  >"$work/loops.log" 2>&1
loops_status=$?
loops_time=$((SECONDS - start))
for kind in vendor os; do
  line=$(sum_loop "$work/loops.log" "$kind")
  for name in "false successes" leaks hangs "truncations without success"; do
    [ "$(figure "$line" "$name")" = 0 ] || bad=1
  done
  report+=("$( [ $kind = vendor ] && echo "1 vendor fault loops" || echo "2 OS fault loops"): $line")
done
[ "$loops_status" = 0 ] || { bad=1; grep -E "Failure|HANG|FAILED" "$work/loops.log" | head -20; }
report+=("  (1 and 2 together: ${loops_time} s)")

# 3: the fuzz targets, when their tree is there.
start=$SECONDS
# Its figures: "fuzz <target>: <executions> executions, <findings> findings, <s> s", then
# "fuzz: <n> targets, ...". Its other lines (notes, where to look) are not figures.
fuzz_runner=tests/fuzz/run.sh
fuzz_long=(--full)  # how the runner is asked for its long form
fuzz_figure='^fuzz [a-z0-9_]+: [0-9]+ executions, [0-9]+ findings|^fuzz: [0-9]+ targets'
if [ -f "$fuzz_runner" ] && [ -f "$fuzz_build/CMakeCache.txt" ]; then
  fuzz_args=(--build "$fuzz_build" --jobs "$jobs")
  [ "$full" = 1 ] && fuzz_args+=("${fuzz_long[@]}")
  bash "$fuzz_runner" "${fuzz_args[@]}" >"$work/fuzz.log" 2>&1 || bad=1
  while IFS= read -r line; do report+=("3 $line"); done < <(grep -E "$fuzz_figure" "$work/fuzz.log")
  if ! grep -qE "$fuzz_figure" "$work/fuzz.log"; then
    report+=("3 fuzz: the runner printed no figures")
    tail -20 "$work/fuzz.log"
    bad=1
  fi
  grep -E "$fuzz_figure" "$work/fuzz.log" | grep -qv ', 0 findings' && bad=1
  grep -q 'leaks are not checked' "$work/fuzz.log" && report+=("  (LeakSanitizer does not work here: leaks are not checked)")
else
  report+=("3 fuzz: not built (no $fuzz_build; tests/fuzz/run.sh makes it)")
fi
report+=("  (3: $((SECONDS - start)) s)")

# 4: the race, under ThreadSanitizer where that build has it.
start=$SECONDS
race_dir=$build race_under="without ThreadSanitizer"
prefix=""
if [ -d "$tsan" ] && cmake --build "$tsan" -j "$jobs" --target fault_loops_test \
    >"$work/tsan-build.log" 2>&1; then
  race_dir=$tsan race_under="under ThreadSanitizer"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  # As scripts/test-all.sh: TSan aborts under a high vm.mmap_rnd_bits unless randomisation
  # is off.
  "$tsan/tests/fault_loops/fault_loops_test" --gtest_list_tests >/dev/null 2>&1 ||
    prefix="setarch $(uname -m) -R"
fi
(cd "$race_dir" && $prefix ctest -R '^BackupRaceTest' -V --timeout 900) >"$work/race.log" 2>&1
race_status=$?
race=$(grep -o 'race | .*' "$work/race.log" | head -1 | sed 's/ | failures [0-9]*//')
race_runs=$(figure "$race" streams)
race_failures=$([ "$race_status" = 0 ] && echo 0 || echo 1)
grep -q "WARNING: ThreadSanitizer" "$work/race.log" && race_failures=1
[ "$race_failures" = 0 ] || { bad=1; grep -E "Failure|HANG|ThreadSanitizer" "$work/race.log" | head -20; }
report+=("4 races $race_under: runs ${race_runs:-0} | failures $race_failures | ${race#race | }")
report+=("  (4: $((SECONDS - start)) s)")

# 5 and 6: the Java tests (a JVM of their own each).
for part in "5 killed JVMs:KilledPeerTest" "6 stalled peers (pauses of ${stall} s):StalledPeerTest"; do
  start=$SECONDS
  title=${part%%:*} class=${part#*:}
  (cd "$build" && ctest -R "^java\\.$class\$" -V --timeout 900) >"$work/$class.log" 2>&1
  status=$?
  runs=$(sed -n 's/.*\[ *\([0-9]*\) tests started *\].*/\1/p' "$work/$class.log" | head -1)
  failed=$(sed -n 's/.*\[ *\([0-9]*\) tests failed *\].*/\1/p' "$work/$class.log" | head -1)
  [ -n "$runs" ] || { runs=0; failed=1; }
  [ "$status" = 0 ] || [ "${failed:-1}" != 0 ] || failed=1
  [ "${failed:-1}" = 0 ] || { bad=1; grep -E "AssertionError|Exception|FAILED" "$work/$class.log" | head -10; }
  report+=("$title: runs $runs | failures ${failed:-1} | $((SECONDS - start)) s")
done

echo
echo "== fault report ($form form)"
printf '%s\n' "${report[@]}"
exit "$bad"
