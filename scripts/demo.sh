#!/usr/bin/env bash
# The demo: Tarvex from a fresh machine to restored servers, through the tarvex command line.
#
# Installs what is missing (scripts/install-deps.sh), builds the library, the jar, the
# launcher and the simulator, creates a simulated Exchange 2000 server (two storage groups)
# and an Exchange 5.5 server, lists their components, backs each one up (full; then new logs;
# then logs only), verifies every backup, checks that they form continuous log chains
# (tarvex chain), wipes the databases and logs, restores the full backup and then the
# logs-only one, checks each server; then backs up the whole Exchange 2000 server at once
# (tarvex backup --all, full and logs only), restores it from its manifest and checks it
# again; and prints a table. Exits non-zero if anything failed.
#
#   bash scripts/demo.sh [--build-dir DIR] [--work-dir DIR] [--no-build]
#
# --no-build uses the build in DIR as it is (CTest runs the demo so); the work directory
# (default: DIR/demo) is emptied first and holds the servers, the backups and Tarvex.log.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
work=
do_build=1
while (($#)); do
  case $1 in
  --build-dir) build=$2; shift 2 ;;
  --work-dir) work=$2; shift 2 ;;
  --no-build) do_build=0; shift ;;
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
  *) echo "demo: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
build=$(mkdir -p "$build" && cd "$build" && pwd)
work=${work:-$build/demo}

say() { printf '\n== %s\n' "$*"; }

if ((do_build)); then
  say "installing what is missing"
  bash "$root/scripts/install-deps.sh" || { echo "demo: installing the dependencies failed" >&2; exit 1; }
  say "building in $build"
  cores=$(nproc 2>/dev/null || echo 2)
  jobs=${TARVEX_JOBS:-$((cores < 8 ? cores : 8))}
  cmake -S "$root" -B "$build" -DTARVEX_JAVA=ON >/dev/null || exit 1
  cmake --build "$build" -j "$jobs" \
    --target tarvex_cli tarvex_ese_sim tarvex_edb_sim tarvex_sim_tool || exit 1
fi

tarvex=$build/bin/tarvex
# The launcher runs JAVA_HOME's java, else the first on PATH: by default the build's own JDK.
if [ -z "${JAVA_HOME:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
  JAVA_HOME=$(sed -n 's/^TARVEX_JDK_HOME:INTERNAL=//p' "$build/CMakeCache.txt")
  [ -n "$JAVA_HOME" ] && export JAVA_HOME
fi
sim=$build/sim/tarvex-sim
for f in "$tarvex" "$sim" "$build/sim/ESEBCLI2.DLL" "$build/sim/EDBBCLI.DLL"; do
  [ -e "$f" ] || { echo "demo: $f is missing; build first (or drop --no-build)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/network" "$work/backups"
cd "$work" || exit 1
# The simulated network, and the stand-ins of the client libraries found by bare name.
export TARVEX_NETWORK_ROOT=$work/network
export LD_LIBRARY_PATH=$build/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
failures=()

# step TEXT COMMAND...: runs a command, shows its output indented, records a failure.
step() {
  local text=$1
  shift
  echo "\$ $text"
  "$@" 2>&1 | sed 's/^/    /'
  local status=${PIPESTATUS[0]}
  if [ "$status" != 0 ]; then
    failures+=("$text (exit status $status)")
  fi
  return "$status"
}

say "creating the servers under $TARVEX_NETWORK_ROOT"
step "tarvex-sim create EXCH1 (Exchange 2000, two storage groups)" \
  "$sim" create EXCH1 --storage-groups 2 --db-size 2M --stm-size 512K --logs 3 --log-size 256K
step "tarvex-sim create OLD55 (Exchange 5.5)" \
  "$sim" create OLD55 --kind 55 --db-size 1M --logs 3 --log-size 128K

say "listing their components"
declare -a components=()  # "SERVER|COMPONENT"
for server in EXCH1 OLD55; do
  echo "\$ tarvex list $server"
  listed=$("$tarvex" list "$server") || failures+=("tarvex list $server")
  while IFS= read -r component; do
    [ -n "$component" ] || continue
    echo "    $component"
    components+=("$server|$component")
  done <<<"$listed"
done
if ((${#components[@]} != 4)); then
  failures+=("listing: ${#components[@]} components, expected 4")
fi

# One row per backup: its server and component, its kind, file, bytes, seconds.
declare -a rows=()
declare -A bytes=() seconds=() verified=() restored=()

slug() { tr -c 'A-Za-z0-9\n' '_' <<<"$1" | tr -s '_'; }

backup() {  # SERVER COMPONENT KIND [--logs-only]
  local server=$1 component=$2 kind=$3
  shift 3
  local file=backups/$(slug "$server $component").$kind.tvx
  local key="$server|$component|$kind"
  rows+=("$key")
  echo "\$ tarvex backup ${*:+$* }$server \"$component\" $file"
  local result
  result=$("$tarvex" backup "$@" "$server" "$component" "$file" 2>&1)
  local status=$?
  sed 's/^/    /' <<<"$result"
  if [ "$status" != 0 ]; then
    failures+=("backup of $server \"$component\" ($kind)")
    bytes[$key]=-
    seconds[$key]=-
    return
  fi
  # "...: N bytes (...) in T s, R MiB/s" (T is "m:ss" past a minute).
  bytes[$key]=$(sed -n 's/.*: \([0-9]*\) bytes (.*/\1/p' <<<"$result" | tail -1)
  local t
  t=$(sed -n 's/.* bytes (.*) in \([0-9:.]*\) s*,.*/\1/p' <<<"$result" | tail -1)
  if [[ $t == *:* ]]; then t=$((10#${t%%:*} * 60 + 10#${t##*:})); fi
  seconds[$key]=$t
}

say "full backups"
for entry in "${components[@]}"; do
  backup "${entry%%|*}" "${entry#*|}" full
done

say "new logs on both servers, then logs-only backups"
step "tarvex-sim add-logs EXCH1 2" "$sim" add-logs EXCH1 2
step "tarvex-sim add-logs OLD55 2" "$sim" add-logs OLD55 2
for entry in "${components[@]}"; do
  backup "${entry%%|*}" "${entry#*|}" logs --logs-only
done

say "verifying every backup"
for key in "${rows[@]}"; do
  server=${key%%|*}
  rest=${key#*|}
  kind=${key##*|}
  component=${rest%|*}
  file=backups/$(slug "$server $component").$kind.tvx
  if [ ! -e "$file" ]; then
    verified[$key]=missing
    continue
  fi
  if step "tarvex verify -q $file" "$tarvex" verify -q "$file"; then
    verified[$key]=ok
  else
    verified[$key]=FAILED
  fi
done

say "checking the log chains: each full backup, then its logs-only backup"
chain=FAILED
if step "tarvex chain backups/*.tvx" "$tarvex" chain backups/*.tvx; then
  chain=ok
fi

say "wiping the databases and logs"
step "tarvex-sim set-state EXCH1 --dismount" "$sim" set-state EXCH1 --dismount
step "tarvex-sim set-state OLD55 --store-stopped" "$sim" set-state OLD55 --store-stopped
step "tarvex-sim wipe EXCH1" "$sim" wipe EXCH1
step "tarvex-sim wipe OLD55" "$sim" wipe OLD55

say "restoring: the full backup, then the logs-only one"
for kind in full logs; do
  for entry in "${components[@]}"; do
    server=${entry%%|*}
    component=${entry#*|}
    key="$server|$component|$kind"
    file=backups/$(slug "$server $component").$kind.tvx
    restored[$key]=FAILED
    [ -e "$file" ] || continue
    # An Exchange 5.5 restore writes on the computer it runs on: here, the server itself.
    computer=()
    [ "$server" = OLD55 ] && computer=(env COMPUTERNAME=OLD55)
    if step "${computer[*]:+${computer[*]} }tarvex restore $server $file" \
      "${computer[@]}" "$tarvex" restore "$server" "$file"; then
      restored[$key]=ok
    fi
  done
done

say "checking the servers against what was backed up"
declare -A checked=()
for server in EXCH1 OLD55; do
  if step "tarvex-sim check $server" "$sim" check "$server"; then
    checked[$server]=ok
  else
    checked[$server]=FAILED
  fi
done

say "a whole server at once: every component, a manifest, and a restore from it"
whole=FAILED
step "tarvex-sim set-state EXCH1 --mount" "$sim" set-state EXCH1 --mount &&
  step "tarvex backup EXCH1 --all backups/EXCH1" "$tarvex" backup EXCH1 --all backups/EXCH1 &&
  step "tarvex-sim add-logs EXCH1 1" "$sim" add-logs EXCH1 1 &&
  sleep 1 &&  # the second run's files are named by its own second
  step "tarvex backup EXCH1 --all backups/EXCH1 --logs-only" \
    "$tarvex" backup EXCH1 --all backups/EXCH1 --logs-only &&
  step "tarvex chain backups/EXCH1/*.tvx" "$tarvex" chain backups/EXCH1/*.tvx &&
  step "tarvex-sim set-state EXCH1 --dismount" "$sim" set-state EXCH1 --dismount &&
  step "tarvex-sim wipe EXCH1" "$sim" wipe EXCH1 &&
  step "tarvex restore EXCH1 --manifest backups/EXCH1/manifest.json" \
    "$tarvex" restore EXCH1 --manifest backups/EXCH1/manifest.json &&
  step "tarvex-sim check EXCH1" "$sim" check EXCH1 &&
  whole=ok

say "summary"
printf '%-58s %-5s %10s %8s  %-7s %s\n' component kind bytes MB/s verify "restore check"
for key in "${rows[@]}"; do
  server=${key%%|*}
  rest=${key#*|}
  kind=${key##*|}
  component=${rest%|*}
  b=${bytes[$key]}
  s=${seconds[$key]}
  rate=-
  if [[ $b =~ ^[0-9]+$ && $s =~ ^[0-9.]+$ ]]; then
    rate=$(awk -v b="$b" -v s="$s" 'BEGIN { if (s > 0) printf "%.1f", b / s / 1e6; else print "-" }')
  fi
  check=${checked[$server]:-FAILED}
  [ "${restored[$key]}" = ok ] || check="restore FAILED"
  printf '%-58s %-5s %10s %8s  %-7s %s\n' "$server $component" "$kind" "$b" "$rate" \
    "${verified[$key]:-FAILED}" "$check"
done

echo
printf 'chain check (tarvex chain backups/*.tvx): %s\n' "$chain"
printf 'whole server (EXCH1 --all, full and logs only, chain, restore --manifest, check): %s\n' "$whole"
echo
if ((${#failures[@]})); then
  printf 'demo: FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "demo: every backup verified, every chain continuous, every server restored and checked (in $work)"
