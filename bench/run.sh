#!/usr/bin/env bash
# The stream benchmark: backup and restore of simulated servers through a JVM, set against
# the raw limit measured in the same run (the same bytes through an anonymous pipe between
# two threads in the same piece sizes, and `cat` of the server's files through a shell pipe).
# Prints MB/s (10^6 bytes per second), the ratios, CPU time and the JVM's peak resident memory
# for two sizes of server; see bench/README.md. It asserts nothing; it exits non-zero only
# when a step fails or a restored server differs from the original.
#
#   bash bench/run.sh [--size-mib N] [--small-mib N] [--repeat N] [--build DIR] [--work DIR]
#                     [--kind 2000|55|all] [--other-bridge DIR] [--no-build] [--keep]
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bash bench/run.sh [options]
  --size-mib N    database bytes of the large server, in MiB (default 1024)
  --small-mib N   the same for the small server, to show memory does not grow with size;
                  0 for none (default 256)
  --repeat N      runs of each measure; the median is printed (default 5)
  --build DIR     the build tree (default: build/ in the repository); it is configured
                  when missing and the benchmark's targets are built, unless --no-build
  --work DIR      where the run's directory (simulated servers, stored backups) is made
                  (default: $TMPDIR or /tmp); it is removed at the end unless --keep;
                  needs about three times the large size free
  --kind K        2000, 55 or all (default all; 55 only where EDBBCLI.DLL is built)
  --other-bridge DIR  a directory with another libTarvex.so (another build's bridge/, say):
                  the JVM measures run with it too, and a comparison is printed
  --no-build      use the build tree as it is
  --keep          keep the work directory
Environment: TARVEX_BENCH_JAVA_OPTS (default "-Xmx128m"), TARVEX_JOBS (build jobs, default 8).
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size_mib=1024
small_mib=256
repeat=5
build="$root/build"
work=""
kinds=all
other_bridge=""
do_build=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) size_mib=$2; shift 2 ;;
    --small-mib) small_mib=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --build) build=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --kind) kinds=$2; shift 2 ;;
    --other-bridge) other_bridge=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift 2 ;;
    --no-build) do_build=0; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
for n in "$size_mib" "$small_mib" "$repeat"; do
  case "$n" in ''|*[!0-9]*) echo "bench/run.sh: not a number: $n" >&2; exit 2 ;; esac
done
if [ "$size_mib" -lt 4 ] || [ "$repeat" -lt 1 ]; then
  echo "bench/run.sh: --size-mib is at least 4 and --repeat at least 1" >&2
  exit 2
fi
case "$kinds" in 2000|55|all) ;; *) echo "bench/run.sh: --kind is 2000, 55 or all" >&2; exit 2 ;; esac

if [ "$do_build" = 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DTARVEX_JAVA=ON -DTARVEX_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j"${TARVEX_JOBS:-8}" --target tarvex_bench_all >/dev/null
fi

sim="$build/sim/tarvex-sim"
pipe_bench="$build/bench/tarvex-pipe-bench"
native_bench="$build/bench/tarvex-stream-bench"
classpath="$build/java/tarvex.jar:$build/bench/stream-bench.jar"
declare -A bridge=([default]="$build/bridge")
declare -A bridge_name=([default]="this build's")
libs=(default)
for f in "$sim" "$pipe_bench" "$native_bench" "$build/java/tarvex.jar" \
    "$build/bench/stream-bench.jar" "$build/bridge/libTarvex.so" "$build/sim/ESEBCLI2.DLL"; do
  if [ ! -e "$f" ]; then
    echo "bench/run.sh: $f is missing (build with -DTARVEX_JAVA=ON -DTARVEX_BENCH=ON)" >&2
    exit 1
  fi
done
if [ -n "$other_bridge" ]; then
  if [ ! -e "$other_bridge/libTarvex.so" ]; then
    echo "bench/run.sh: no libTarvex.so in $other_bridge" >&2
    exit 1
  fi
  bridge[other]=$other_bridge
  bridge_name[other]="the other"
  libs+=(other)
fi
with55=0
if [ "$kinds" != 2000 ]; then
  if [ -e "$build/sim/EDBBCLI.DLL" ]; then
    with55=1
  elif [ "$kinds" = 55 ]; then
    echo "bench/run.sh: $build/sim/EDBBCLI.DLL is not built" >&2
    exit 1
  fi
fi
with2000=1
[ "$kinds" = 55 ] && with2000=0

# A directory of this run's own, so that the clean-up never takes anything else.
if [ -z "$work" ]; then work=${TMPDIR:-/tmp}; fi
mkdir -p "$work"
work=$(mktemp -d "$(cd "$work" && pwd)/tarvex-bench.XXXXXX")
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "work directory kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
export TARVEX_NETWORK_ROOT="$work/network"
export LD_LIBRARY_PATH="$build/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
mkdir -p "$TARVEX_NETWORK_ROOT" "$work/cwd"
cd "$work/cwd"  # Tarvex.log lands here
read -r -a java_opts <<<"${TARVEX_BENCH_JAVA_OPTS:--Xmx128m}"

die() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

# The value of key=value in a line of figures.
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }

now_ns() { date +%s%N; }

# Before each timed measure: the dirty pages of the steps before it (a stored backup, the last
# restore's files) go to the disk now, not while it runs.
settle() { sync; }

declare -A samples  # measure -> MB/s figures, one per run
declare -A hwm      # measure -> highest peak resident memory seen, KiB
declare -A ccpu     # measure -> CPU seconds per 10^9 bytes of the Java thread that reads or writes
declare -A pcpu     # measure -> the same for the whole JVM process (the worker too)
declare -A piece    # measure -> mean bytes per Java read or write
declare -A label    # measure -> what it is
declare -a order    # measures in the order first met

note() {  # note MEASURE LABEL MBPS [HWM_KIB]
  if [ -z "${label[$1]+x}" ]; then
    order+=("$1")
    label[$1]=$2
  fi
  samples[$1]="${samples[$1]:-} $3"
  if [ -n "${4:-}" ] && [ "${4:-0}" -gt "${hwm[$1]:-0}" ]; then hwm[$1]=$4; fi
}

median() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g |
    awk '{v[NR]=$1} END {if (NR == 0) print 0; else if (NR % 2) print v[(NR+1)/2];
                         else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'
}

java_bench() {  # java_bench LIB ARGS...: the figures line
  local lib=$1
  shift
  java "${java_opts[@]}" -Djava.library.path="${bridge[$lib]}" -cp "$classpath" \
    lumbra.backup.bench.StreamBench "$@" 2>"$work/java.err" | tail -n 1 ||
    { cat "$work/java.err" >&2; die "java StreamBench $* failed (see Tarvex.log in $work/cwd)"; }
}

check_server() {  # check_server SERVER
  local out
  if ! out=$("$sim" check "$1" 2>&1); then
    echo "$out" | head -n 20 >&2
    die "the restore of $1 is not byte for byte"
  fi
  checks="$checks
    $out"
}
checks=""

# The raw pipe's figure swings with where the scheduler puts its two threads: three runs of it
# per run of the others, so that its median is not one draw.
run_pipe() {  # run_pipe MEASURE LABEL WRITE READ PIPE-BENCH-OPTIONS...
  local measure=$1 text=$2 lines line
  shift 2
  settle
  lines=$("$pipe_bench" --repeat 3 --write "$1" --read "$2" "${@:3}") ||
    die "tarvex-pipe-bench failed"
  while IFS= read -r line; do note "$measure" "$text" "$(field "$line" mbps)"; done <<<"$lines"
}

run_cat() {  # run_cat MEASURE LABEL SINK FILES...: cat of the files through a shell pipe
  local measure=$1 text=$2 sink=$3 bytes=0 start end f
  shift 3
  for f in "$@"; do bytes=$((bytes + $(stat -c %s "$f"))); done
  settle
  start=$(now_ns)
  cat "$@" | cat >"$sink"
  end=$(now_ns)
  [ "$sink" = /dev/null ] || rm -f "$sink"
  note "$measure" "$text" \
    "$(awk -v b="$bytes" -v ns=$((end - start)) 'BEGIN {printf "%.1f", b / (ns / 1e9) / 1e6}')"
}

run_java() {  # run_java MEASURE LABEL LIB ARGS...
  local measure=$1 text=$2 lib=$3 line b
  shift 3
  settle
  line=$(java_bench "$lib" "$@")
  note "$measure" "$text" "$(field "$line" mbps)" "$(field "$line" hwm_kib)"
  b=$(field "$line" bytes)
  ccpu[$measure]="${ccpu[$measure]:-} $(awk -v c="$(field "$line" client_cpu_s)" -v b="$b" \
    'BEGIN {printf "%.3f", c / b * 1e9}')"
  pcpu[$measure]="${pcpu[$measure]:-} $(awk -v c="$(field "$line" process_cpu_s)" -v b="$b" \
    'BEGIN {printf "%.3f", c / b * 1e9}')"
  piece[$measure]="${piece[$measure]:-} $(awk -v n="$(field "$line" calls)" -v b="$b" \
    'BEGIN {printf "%.0f", b / n}')"
}

run_native() {  # run_native MEASURE LABEL ARGS...
  local measure=$1 text=$2 line
  shift 2
  settle
  line=$("$native_bench" "$@") || die "tarvex-stream-bench $* failed (see Tarvex.log in $work/cwd)"
  note "$measure" "$text" "$(field "$line" mbps)"
}

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# The table of one server: each measure's median, its ratios to the raw pipe and to the
# raw pipe with the server's file I/O of its direction, and the JVM's peak resident memory.
print_table() {  # print_table TITLE PREFIX
  local title=$1 prefix=$2 m med dir pipe files r1 r2 mem cc pc pb
  echo
  echo "== $title"
  printf "  %-62s %7s %6s %7s %9s %9s %7s %8s\n" "" "MB/s" "x pipe" "x files" \
    "client" "process" "bytes" "JVM peak"
  printf "  %-62s %7s %6s %7s %9s %9s %7s %8s\n" "" "" "" "" "CPU s/GB" "CPU s/GB" \
    "a call" "RSS MiB"
  for m in "${order[@]}"; do
    [[ $m == "$prefix"* ]] || continue
    med=$(median "${samples[$m]}")
    case "$m" in *restore*|*write*|*read-java*) dir=restore ;; *) dir=backup ;; esac
    pipe=$(median "${samples[${prefix}pipe-$dir]}")
    files=$(median "${samples[${prefix}files-$dir]}")
    r1=$(awk -v a="$med" -v b="$pipe" 'BEGIN {printf "%.2f", a / b}')
    r2=$(awk -v a="$med" -v b="$files" 'BEGIN {printf "%.2f", a / b}')
    mem="" cc="" pc="" pb=""
    if [ -n "${hwm[$m]:-}" ]; then mem=$(mib "${hwm[$m]}"); fi
    if [ -n "${ccpu[$m]:-}" ]; then
      cc=$(median "${ccpu[$m]}") pc=$(median "${pcpu[$m]}") pb=$(median "${piece[$m]}")
    fi
    printf "  %-62s %7s %6s %7s %9s %9s %7s %8s\n" "${label[$m]}" "$med" "$r1" "$r2" \
      "$cc" "$pc" "$pb" "$mem"
  done
}

# The measures of one server, one run; the caller has made the server and the stored-backup
# path. backup_once and restore_once are the kind's own steps.
measure_server() {  # measure_server PREFIX SERVER COMPONENT STORED BYTES WRITE READ FILES...
  local p=$1 server=$2 comp=$3 stored=$4 bytes=$5 w=$6 rd=$7 lib
  shift 7
  local sources=()
  for f in "$@"; do sources+=(--source "$f"); done
  # Backup direction: the engine writes pieces of $w bytes, the client reads $rd at a time.
  run_pipe "${p}pipe-backup" "raw pipe: $w-byte writes, 65536-byte reads" "$w" 65536 \
    --bytes "$bytes"
  run_pipe "${p}files-backup" "raw pipe + the server's file reads in line (fread $w)" \
    "$w" 65536 "${sources[@]}"
  run_cat "${p}cat-backup" "cat of the server's files | cat > /dev/null" /dev/null "$@"
  for lib in "${libs[@]}"; do
    run_java "${p}backup-java-$lib" "backup through the JVM, ${bridge_name[$lib]} bridge" "$lib" \
      backup "$server" "$comp" 2
  done
  run_native "${p}backup-native" "backup, native client (no JVM)" backup "$server" "$comp" 2
  # A backup closes a log: the stored backup is taken after the timed ones, so that it holds
  # every log the server has written when it is restored.
  backup_once "$stored"
  # Restore direction: the client writes 65536 bytes at a time, the engine reads $rd.
  local size
  size=$(stat -c %s "$stored")
  run_pipe "${p}pipe-restore" "raw pipe: 65536-byte writes, $rd-byte reads" 65536 "$rd" \
    --exact --bytes "$size"
  run_pipe "${p}files-restore" "raw pipe + writes into a new file in line (1 MiB blocks)" \
    65536 "$rd" --exact --bytes "$size" --sink "$work/sink.bin"
  run_cat "${p}cat-restore" "cat of the stored backup | cat > a new file" "$work/sink.bin" \
    "$stored"
  for lib in "${libs[@]}" native; do
    restore_once "$lib" "${p}restore-$lib" "$stored"
    check_server "$server"
  done
  run_java "${p}read-java" "Java reads the stored backup alone (the restore's source)" \
    default read "$stored"
}

# ---- Exchange 2000: one storage group, one database (.edb 3/4, .stm 1/4 of the size) ----
exchange2000() {  # exchange2000 MIB
  local size=$1 server="E2K$1" comp="Microsoft Information Store|First Storage Group"
  local p="e2k$1/" stored="$work/E2K$1.bak" bytes r files=()
  "$sim" create "$server" --seed 7 --db-size "$((size - size / 4))M" --stm-size "$((size / 4))M" \
    >/dev/null || die "tarvex-sim create $server failed"
  backup_once() { java_bench default backup "$server" "$comp" 2 "$1" >/dev/null; }
  restore_once() {  # restore_once LIB MEASURE STORED
    "$sim" set-state "$server" --dismount >/dev/null && "$sim" wipe "$server" >/dev/null ||
      die "cannot wipe $server"
    if [ "$1" = native ]; then
      run_native "$2" "restore, native client (no JVM)" restore "$server" "$3"
    else
      run_java "$2" "restore through the JVM, ${bridge_name[$1]} bridge" "$1" restore "$server" "$3"
    fi
    "$sim" set-state "$server" --mount >/dev/null
  }
  # The first backup warms the page cache and gives the stream's size.
  backup_once "$stored"
  bytes=$(stat -c %s "$stored")
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$TARVEX_NETWORK_ROOT/$server" \
    -type f \( -iname '*.edb' -o -iname '*.stm' -o -iname 'E00?????.log' \) -print0 | sort -z)
  for ((r = 1; r <= repeat; r++)); do
    echo "  Exchange 2000, $size MiB: run $r of $repeat" >&2
    measure_server "$p" "$server" "$comp" "$stored" "$bytes" 16384 16384 "${files[@]}"
  done
  rm -f "$stored"
  rm -rf "${TARVEX_NETWORK_ROOT:?}/$server"
  print_table "Exchange 2000 storage group, $size MiB of database files ($bytes stream bytes)" \
    "$p"
}

# ---- Exchange 5.5: the "Exchange MDB Database" component (two files of half the size) ----
exchange55() {  # exchange55 MIB
  local size=$1 server="OLD$1" comp="Exchange MDB Database" other="Exchange DS Database"
  local p="e55$1/" stored="$work/OLD$1.bak" ds="$work/OLD$1-ds.bak" bytes r files=()
  "$sim" create "$server" --kind 55 --seed 7 --db-size "$((size / 2))M" >/dev/null ||
    die "tarvex-sim create $server failed"
  backup_once() {
    java_bench default backup "$server" "$comp" 2 "$1" >/dev/null
    java_bench default backup "$server" "$other" 2 "$ds" >/dev/null
  }
  restore_once() {  # restore_once LIB MEASURE STORED
    "$sim" set-state "$server" --store-stopped >/dev/null && "$sim" wipe "$server" >/dev/null ||
      die "cannot wipe $server"
    # The wipe takes both components: the directory's comes back untimed. The restore writes
    # the server's drive paths itself, as the local computer's.
    COMPUTERNAME=$server java_bench default restore "$server" "$ds" >/dev/null
    if [ "$1" = native ]; then
      COMPUTERNAME=$server run_native "$2" "restore, native client (no JVM)" restore "$server" "$3"
    else
      COMPUTERNAME=$server run_java "$2" "restore through the JVM, ${bridge_name[$1]} bridge" "$1" \
        restore "$server" "$3"
    fi
    "$sim" set-state "$server" --store-running >/dev/null
  }
  backup_once "$stored"
  bytes=$(stat -c %s "$stored")
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$TARVEX_NETWORK_ROOT/$server" \
    -type f -ipath '*MDBDATA*' \( -iname '*.EDB' -o -iname 'EDB?????.LOG' \) -print0 | sort -z)
  for ((r = 1; r <= repeat; r++)); do
    echo "  Exchange 5.5, $size MiB: run $r of $repeat" >&2
    measure_server "$p" "$server" "$comp" "$stored" "$bytes" 65536 65536 "${files[@]}"
  done
  rm -f "$stored" "$ds"
  rm -rf "${TARVEX_NETWORK_ROOT:?}/$server"
  print_table "Exchange 5.5 component \"$comp\", $size MiB of database files ($bytes stream bytes)" \
    "$p"
}

sizes=("$size_mib")
if [ "$small_mib" -gt 0 ] && [ "$small_mib" != "$size_mib" ]; then sizes=("$small_mib" "$size_mib"); fi

echo "Tarvex stream benchmark: median of $repeat runs; MB/s = 10^6 bytes/s; ratio = against the"
echo "raw pipe of the same direction and piece sizes; JVM peak RSS = VmHWM at the end (${java_opts[*]})."
echo "work directory: $work; build: $build"
{
  for s in "${sizes[@]}"; do
    if [ "$with2000" = 1 ]; then exchange2000 "$s"; fi
    if [ "$with55" = 1 ]; then exchange55 "$s"; fi
  done
  if [ "$with55" = 0 ] && [ "$kinds" = all ]; then
    echo
    echo "(Exchange 5.5 left out: $build/sim/EDBBCLI.DLL is not built.)"
  fi
}

# This build's bridge against the other one (--other-bridge): in throughput, and in CPU time of
# the Java thread (the throughput hides a slower bridge while that thread waits anyway).
if [ -n "$other_bridge" ]; then
  echo
  echo "== This build's bridge against the other ($other_bridge); extra = this build's extra"
  echo "   time per byte as a share of the raw pipe's time per byte (negative: this one is faster)"
  printf "  %-16s %9s %9s %8s   %9s %9s %8s\n" "" "this" "other" "extra" "this" "other" "extra"
  printf "  %-16s %9s %9s %8s   %9s %9s %8s\n" "" "MB/s" "MB/s" "wall" "CPU s/GB" "CPU s/GB" "CPU"
  for m in "${order[@]}"; do
    case "$m" in
      */backup-java-default) other=${m%default}other dir=backup ;;
      */restore-default) other=${m%default}other dir=restore ;;
      *) continue ;;
    esac
    base=$(median "${samples[${m%%/*}/pipe-$dir]}")
    awk -v m="${m%%/*} $dir" -v d="$(median "${samples[$m]}")" -v g="$(median "${samples[$other]}")" \
      -v cd="$(median "${ccpu[$m]}")" -v cg="$(median "${ccpu[$other]}")" -v b="$base" 'BEGIN {
        pipe = 1e3 / b  # the raw pipe'"'"'s seconds per 10^9 bytes
        printf "  %-16s %9.1f %9.1f %+7.1f%%   %9.3f %9.3f %+7.1f%%\n", m, d, g,
          (1e3 / d - 1e3 / g) / pipe * 100, cd, cg, (cd - cg) / pipe * 100 }'
  done
fi
ratio() { awk -v a="$(median "${samples[$1]:-}")" -v b="$(median "${samples[$2]:-}")" \
  'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "-"}'; }
peak() { if [ -n "${hwm[$1]:-}" ]; then echo "$(mib "${hwm[$1]}") MiB"; else echo "-"; fi; }
echo
echo "== Targets: backup >= 0.9x and restore >= 0.8x the raw pipe; JVM memory independent of size"
declare -A seen=()
for m in "${order[@]}"; do
  p=${m%%/*}
  [ -z "${seen[$p]+x}" ] || continue
  seen[$p]=1
  others=""
  if [ -n "$other_bridge" ]; then
    others=" (the other bridge: backup $(ratio "$p/backup-java-other" "$p/pipe-backup"), restore"
    others="$others $(ratio "$p/restore-other" "$p/pipe-restore"))"
  fi
  printf "  %-8s backup %s, restore %s (%s of pipe + file writes); peak RSS %s / %s%s\n" \
    "$p" "$(ratio "$p/backup-java-default" "$p/pipe-backup")" \
    "$(ratio "$p/restore-default" "$p/pipe-restore")" \
    "$(ratio "$p/restore-default" "$p/files-restore")" \
    "$(peak "$p/backup-java-default")" "$(peak "$p/restore-default")" "$others"
done
echo
echo "== Restore checks (tarvex-sim check after every restore)"
echo "$checks" | sed '/^$/d' | sort | uniq -c | sed 's/^ */  /'
