#!/usr/bin/env bash
# The tarvex command line end to end against simulated servers: one case per run.
#
#   cli_test.sh TARVEX TARVEX_SIM WORK_DIR CASE
#
# Each case starts from an empty network under WORK_DIR/CASE. Every command's standard error
# is copied into the test's output, so that CTest sees any -Xcheck:jni warning.
set -uo pipefail

tarvex=$1
sim=$2
work=$3/$4
case=$4

rm -rf "$work"
mkdir -p "$work/network" "$work/cwd"
cd "$work/cwd" || exit 1
export TARVEX_NETWORK_ROOT=$work/network
# JVM diagnostics must never land in a backup on standard output.
export TARVEX_JAVA_OPTIONS="-Xcheck:jni -XX:+DisplayVMOutputToStderr ${TARVEX_JAVA_OPTIONS:-}"
export LC_ALL=C

SG1="Microsoft Information Store|First Storage Group"
SG2="Microsoft Information Store|Second Storage Group"
failures=0
step=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run STATUS COMMAND...: runs COMMAND with its output in out.N and err.N, and checks its
# exit status. $out and $err name the files of the last run.
run() {
  local expected=$1
  shift
  step=$((step + 1))
  out=$work/out.$step
  err=$work/err.$step
  "$@" >"$out" 2>"$err"
  local status=$?
  echo "--- [$step] $* -> $status"
  sed 's/^/    stderr: /' "$err"
  if [ "$status" != "$expected" ]; then
    fail "exit status $status, expected $expected: $*"
    sed 's/^/    stdout: /' "$out" | head -40
  fi
}

expect_in() {  # FILE TEXT
  grep -qF -- "$2" "$1" || { fail "$(basename "$1") lacks: $2"; sed 's/^/    | /' "$1" | head -40; }
}

expect_not_in() {  # FILE TEXT
  if grep -qF -- "$2" "$1"; then fail "$(basename "$1") holds: $2"; fi
}

expect_eq() {  # ACTUAL EXPECTED WHAT
  [ "$1" = "$2" ] || fail "$3: '$1', expected '$2'"
}

expect_files() {  # PATTERN EXPECTED-LIST
  local actual
  actual=$(cd "$work/cwd" && ls -A | grep -v '^Tarvex.log$' | tr '\n' ' ')
  expect_eq "$actual" "$1" "files in the working directory"
}

create_exch1() {
  run 0 "$sim" create EXCH1 --storage-groups 2 --db-size 256K --stm-size 64K --logs 2 \
    --log-size 64K
}

# The offset of the first Exchange 2000 file header: the first "`FIL" in the stream (what
# precedes it is headers and UTF-16 text, which never holds those four bytes).
first_file_header() {
  grep -obUaP '\x60\x46\x49\x4C' "$1" | head -1 | cut -d: -f1
}

flip_byte() {  # FILE OFFSET
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0x20)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Waits until COMMAND succeeds, at most 60 s.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "never happened: $1"
  return 1
}

case $case in
ListNamesEveryStorageGroup)
  create_exch1
  run 0 "$tarvex" list EXCH1
  expect_eq "$(cat "$out")" "$SG1"$'\n'"$SG2" "list EXCH1"
  run 1 "$tarvex" list NOSUCH
  expect_in "$err" "tarvex: "
  ;;

BackupToFileWritesItsDigestBesideIt)
  create_exch1
  run 0 "$tarvex" backup EXCH1 "$SG1" full.tvx
  expect_eq "$(wc -c <"$out")" 0 "bytes on standard output"
  expect_in "$err" "backup of EXCH1 \"$SG1\" (full) -> full.tvx: "
  expect_files "full.tvx full.tvx.sha256 "
  run 0 sha256sum -c full.tvx.sha256
  expect_in "$out" "full.tvx: OK"
  run 0 "$tarvex" verify full.tvx
  expect_in "$out" "Exchange 2000 backup"
  expect_in "$out" "  storage group  First Storage Group"
  expect_in "$out" "D:\\Exchsrvr\\SG1\\priv1.edb"
  expect_in "$out" "        262144  D:\\Exchsrvr\\SG1\\priv1.edb"
  expect_in "$out" "full.tvx: sound Exchange 2000 backup, $(wc -c <full.tvx) bytes, sha256 matches"
  # A logs-only backup after new logs; --keep-logs leaves them on the server.
  run 0 "$sim" add-logs EXCH1 2
  run 0 "$tarvex" backup --logs-only --keep-logs -q EXCH1 "$SG1" logs.tvx
  expect_eq "$(wc -c <"$err")" 0 "bytes on standard error with --quiet"
  run 0 "$tarvex" verify logs.tvx
  expect_in "$out" "  total: 1 database, 0 database files (0 bytes)"
  ;;

BackupThroughPipesRestoresByteForByte)
  create_exch1
  run 0 bash -c "'$tarvex' backup EXCH1 '$SG2' - | gzip > sg2.gz"
  expect_files "sg2.gz "
  run 0 bash -c "gunzip -c sg2.gz | '$tarvex' verify -"
  expect_in "$out" "standard input: sound Exchange 2000 backup"
  run 0 "$sim" add-logs EXCH1 3
  run 0 bash -c "'$tarvex' backup --logs-only EXCH1 '$SG2' - | gzip > sg2-logs.gz"
  run 0 bash -c "gunzip -c sg2-logs.gz | '$tarvex' verify -q -"
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$sim" wipe EXCH1
  run 1 "$sim" check EXCH1
  run 0 bash -c "gunzip -c sg2.gz | '$tarvex' restore EXCH1 -"
  expect_in "$err" "restore onto EXCH1 <- standard input: "
  run 0 bash -c "gunzip -c sg2-logs.gz | '$tarvex' restore EXCH1 -"
  # The first storage group was never restored: only its files may differ.
  run 1 "$sim" check EXCH1
  expect_not_in "$out" "SG2"
  expect_in "$out" "SG1"
  ;;

VerifyFindsATruncationWhereTheDataEnds)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  size=$(wc -c <b.tvx)
  cut=$((size - 1000))
  truncate -s "$cut" b.tvx
  run 1 "$tarvex" verify b.tvx
  expect_in "$out" "DEFECT at byte $cut: the stream ends at byte $cut"
  expect_in "$out" "b.tvx: NOT SOUND: defect at byte $cut:"
  expect_in "$out" "its sha256 is not the one in b.tvx.sha256"
  run 1 bash -c "'$tarvex' verify -q - < b.tvx"
  expect_in "$out" "standard input: NOT SOUND: defect at byte $cut: the stream ends at byte $cut"
  # A restore of it fails, and says so.
  run 0 "$sim" set-state EXCH1 --dismount
  run 1 "$tarvex" restore EXCH1 b.tvx
  expect_in "$err" "tarvex: restore onto EXCH1 failed: "
  ;;

VerifyFindsACorruptHeaderAtItsOffset)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  at=$(first_file_header b.tvx)
  [ -n "$at" ] || fail "no file header found"
  flip_byte b.tvx $((at + 2))
  run 1 "$tarvex" verify b.tvx
  expect_in "$out" "DEFECT at byte $at: file header of \"D:\\Exchsrvr\\SG1\\priv1.edb\" at byte $at: signature"
  expect_in "$out" "its sha256 is not the one in b.tvx.sha256"
  # The stream header's signature.
  run 0 "$tarvex" backup -q EXCH1 "$SG2" c.tvx
  flip_byte c.tvx 5
  run 1 bash -c "cat c.tvx | '$tarvex' verify -"
  expect_in "$out" "DEFECT at byte 4: stream header at byte 4: signature"
  # Bytes after the end.
  run 0 "$tarvex" backup -q EXCH1 "$SG2" d.tvx
  size=$(wc -c <d.tvx)
  printf 'x' >>d.tvx
  run 1 "$tarvex" verify d.tvx
  expect_in "$out" "DEFECT at byte $size: data follows the last log file, from byte $size"
  ;;

VerifyRefusesAWrongDigest)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  printf '%064d  b.tvx\n' 0 >b.tvx.sha256
  run 1 "$tarvex" verify b.tvx
  expect_in "$out" "(DIFFERS from b.tvx.sha256: 0000000000000000000000000000000000000000000000000000000000000000)"
  expect_in "$out" "b.tvx: NOT SOUND: its sha256 is not the one in b.tvx.sha256"
  printf 'not a digest\n' >b.tvx.sha256
  run 1 "$tarvex" verify b.tvx
  expect_in "$err" "tarvex: b.tvx.sha256 has no SHA-256 line for b.tvx"
  rm b.tvx.sha256
  run 0 "$tarvex" verify -q b.tvx
  expect_eq "$(cat "$out")" "b.tvx: sound Exchange 2000 backup, $(wc -c <b.tvx) bytes" "verify without a digest"
  ;;

UsageErrorsExitWithTwo)
  run 2 "$tarvex"
  expect_in "$err" "Usage: tarvex"
  run 2 "$tarvex" frobnicate
  expect_in "$err" "Unmatched argument"
  run 2 "$tarvex" backup EXCH1
  expect_in "$err" "Missing required parameters"
  run 2 "$tarvex" backup --bogus EXCH1 "$SG1" x.tvx
  expect_in "$err" "Unknown option: '--bogus'"
  run 2 "$tarvex" verify a b
  run 2 "$tarvex" restore EXCH1
  for command in list backup restore verify; do
    run 0 "$tarvex" "$command" --help
    expect_in "$out" "Usage: tarvex $command"
  done
  run 0 "$tarvex" --help
  expect_in "$out" "Exit status: 0 done, 1 failed, 2 wrong usage, 130 interrupted."
  # Standard output that is a terminal never gets a backup.
  run 2 env TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stdout.tty=true" \
    "$tarvex" backup EXCH1 "$SG1" -
  expect_in "$err" "standard output is a terminal"
  run 2 env TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stdin.tty=true" \
    "$tarvex" restore EXCH1 -
  expect_in "$err" "standard input is a terminal"
  expect_files ""
  ;;

FailedBackupKeepsTheFileThatWasThere)
  create_exch1
  run 1 "$tarvex" backup NOSUCH "$SG1" b.tvx
  expect_in "$err" "tarvex: backup of NOSUCH \"$SG1\" could not start: "
  expect_files ""
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  before=$(sha256sum <b.tvx)
  run 0 "$sim" fault EXCH1 add '{"kind":"fail","call":"HrESEBackupReadFile","use":5,"code":"0xC7FF1234"}'
  run 1 "$tarvex" backup EXCH1 "$SG1" b.tvx
  expect_in "$err" "tarvex: backup of EXCH1 \"$SG1\" failed: "
  expect_eq "$(sha256sum <b.tvx)" "$before" "the earlier backup"
  expect_files "b.tvx b.tvx.sha256 "
  run 0 sha256sum -c b.tvx.sha256
  ;;

BrokenPipeFailsTheBackup)
  create_exch1
  # The reader of the pipe goes away after 1000 bytes: the backup fails (status 1).
  run 0 bash -c "'$tarvex' backup EXCH1 '$SG1' - 2>err.txt | head -c 1000 >/dev/null; [ \${PIPESTATUS[0]} = 1 ]"
  expect_in err.txt "failed writing standard output"
  expect_not_in "$TARVEX_NETWORK_ROOT/EXCH1/trace.log" "HrESEBackupTruncateLogs"
  rm -f err.txt
  ;;

InterruptedBackupKeepsNothingAndTruncatesNoLogs)
  create_exch1
  run 0 "$sim" fault EXCH1 add '{"kind":"slow","call":"HrESEBackupReadFile","milliseconds":60}'
  set -m  # the background job must not ignore SIGINT, as a non-interactive shell's would
  # Standard error counts as a terminal here, so the progress line is drawn.
  TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stderr.tty=true" \
    "$tarvex" backup EXCH1 "$SG1" b.tvx >"$work/int.out" 2>"$work/int.err" &
  pid=$!
  set +m
  wait_for "ls -A | grep -q '^\.b\.tvx\..*\.partial$' && [ \$(cat .b.tvx.*.partial | wc -c) -gt 150000 ]"
  kill -INT "$pid"
  wait "$pid"
  status=$?
  sed 's/^/    stderr: /' "$work/int.err"
  expect_eq "$status" 130 "exit status after Ctrl-C"
  expect_in "$work/int.err" "interrupted; nothing was kept"
  expect_in "$work/int.err" $'\rbackup  '
  expect_in "$work/int.err" "/s  0:0"
  expect_files ""
  trace=$TARVEX_NETWORK_ROOT/EXCH1/trace.log
  expect_in "$trace" "HrESEBackupInstanceEnd(succeeded=0)"
  expect_not_in "$trace" "HrESEBackupTruncateLogs"
  ;;

InterruptedRestoreFails)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$sim" fault EXCH1 add '{"kind":"slow","call":"HrESERestoreWriteFile","milliseconds":20}'
  # Standard input from a pipe: the restore reads it on a thread of its own.
  mkfifo in.fifo
  set -m
  "$tarvex" restore EXCH1 - <in.fifo >"$work/int.out" 2>"$work/int.err" &
  pid=$!
  set +m
  cat b.tvx >in.fifo 2>/dev/null &
  trace=$TARVEX_NETWORK_ROOT/EXCH1/trace.log
  wait_for "[ \$(grep -c HrESERestoreWriteFile '$trace' 2>/dev/null) -gt 5 ]"
  kill -INT "$pid"
  wait "$pid"
  status=$?
  wait
  rm -f in.fifo
  sed 's/^/    stderr: /' "$work/int.err"
  expect_eq "$status" 130 "exit status after Ctrl-C"
  expect_in "$work/int.err" "interrupted; the restore failed"
  expect_not_in "$trace" "HrESERestoreComplete"
  expect_in "$trace" "HrESERestoreClose(abandon=1)"
  ;;

VerifyEndsAtOnceOnCtrlC)
  # A check holds no server stream: Ctrl-C ends it at once, even in a read that waits.
  mkfifo in.fifo
  set -m
  "$tarvex" verify - <in.fifo >"$work/int.out" 2>"$work/int.err" &
  pid=$!
  set +m
  exec 3>in.fifo
  printf '\xd0\x07\x00\x00' >&3
  sleep 1  # the JVM is up and waits for more (were it not, SIGINT would still end it with 130)
  kill -INT "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
  rm -f in.fifo
  expect_eq "$status" 130 "exit status after Ctrl-C"
  expect_eq "$(cat "$work/int.out")" "" "verdict of an interrupted check"
  ;;

Exchange55ServerRoundTrip)
  [ -e "$(dirname "$sim")/EDBBCLI.DLL" ] || { echo "no EDBBCLI.DLL stand-in in this build"; exit 77; }
  run 0 "$sim" create OLD55 --kind 55 --db-size 128K --logs 2 --log-size 32K
  run 0 "$tarvex" list OLD55
  expect_eq "$(cat "$out")" "Exchange MDB Database"$'\n'"Exchange DS Database" "list OLD55"
  run 0 "$tarvex" backup OLD55 "Exchange MDB Database" mdb.tvx
  run 0 bash -c "'$tarvex' backup OLD55 'Exchange DS Database' - > ds.tvx"
  run 0 "$tarvex" verify mdb.tvx
  expect_in "$out" "Exchange 5.5 backup"
  expect_in "$out" "  component      Exchange MDB Database"
  expect_in "$out" "(type "
  run 0 "$tarvex" verify - <ds.tvx
  run 0 "$sim" set-state OLD55 --store-stopped
  run 0 "$sim" wipe OLD55
  run 0 env COMPUTERNAME=OLD55 "$tarvex" restore OLD55 mdb.tvx
  run 0 bash -c "COMPUTERNAME=OLD55 '$tarvex' restore OLD55 - < ds.tvx"
  run 0 "$sim" check OLD55
  ;;

LargeDatabaseRoundTrip)
  # Files over 4 GiB through both engines: where 32-bit size arithmetic breaks (opt-in, see
  # CMakeLists.txt; it needs about five times the size on disk at once).
  size=${TARVEX_LARGE_DB_SIZE:-4200M}
  run 0 "$sim" create EXCH1 --db-size "$size" --stm-size 1M --logs 2 --log-size 1M
  run 0 "$tarvex" backup -q EXCH1 "Microsoft Information Store|First Storage Group" sg1.tvx
  run 0 "$tarvex" verify -q sg1.tvx
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$sim" wipe EXCH1
  run 0 "$tarvex" restore -q EXCH1 sg1.tvx
  run 0 "$sim" check EXCH1
  rm -rf sg1.tvx sg1.tvx.sha256 "$TARVEX_NETWORK_ROOT/EXCH1"
  run 0 "$sim" create OLD55 --kind 55 --db-size "$size" --logs 2 --log-size 1M
  run 0 "$tarvex" backup -q OLD55 "Exchange MDB Database" mdb.tvx
  run 0 "$tarvex" verify -q mdb.tvx
  run 0 "$sim" set-state OLD55 --store-stopped
  run 0 "$sim" wipe OLD55
  run 0 env COMPUTERNAME=OLD55 "$tarvex" restore -q OLD55 mdb.tvx
  # DIR.EDB was not backed up: only the directory component's files may differ.
  run 1 "$sim" check OLD55
  expect_not_in "$out" "PRIV.EDB"
  expect_not_in "$out" "PUB.EDB"
  rm -rf mdb.tvx mdb.tvx.sha256 "$TARVEX_NETWORK_ROOT/OLD55"
  ;;

InstallLaysOutLauncherLibraryAndJar)
  build=${TARVEX_BUILD_DIR:?the test sets TARVEX_BUILD_DIR}
  prefix=$work/prefix
  run 0 cmake --install "$build" --prefix "$prefix"
  for f in bin/tarvex share/java/tarvex.jar; do
    [ -f "$prefix/$f" ] || fail "no $f under the prefix"
  done
  ls "$prefix"/lib*/libTarvex.so >/dev/null 2>&1 || fail "no libTarvex.so under the prefix"
  [ -x "$prefix/bin/tarvex" ] || fail "bin/tarvex is not executable"
  # The installed launcher finds its jar and library relative to itself, wherever the
  # prefix is moved.
  mv "$prefix" "$work/moved"
  ln -s "$work/moved/bin/tarvex" "$work/tarvex-link"
  create_exch1
  run 0 "$work/moved/bin/tarvex" backup EXCH1 "$SG1" b.tvx
  run 0 "$work/tarvex-link" verify -q b.tvx
  expect_in "$out" "b.tvx: sound Exchange 2000 backup"
  ;;

*)
  echo "no case $case"
  exit 2
  ;;
esac

if ((failures)); then
  echo "$case: $failures failures"
  exit 1
fi
echo "$case: passed"
