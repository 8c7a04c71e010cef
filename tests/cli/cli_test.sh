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

# The number of lines in the server's trace: unchanged when the server was not contacted.
trace_lines() {
  local trace=$TARVEX_NETWORK_ROOT/$1/trace.log
  if [ -e "$trace" ]; then wc -l <"$trace"; else echo 0; fi
}

# JSON on standard output of the last run, parsed; then a Python expression over it, "doc".
expect_json() {  # EXPRESSION WHAT
  python3 -m json.tool "$out" >/dev/null || { fail "not JSON: $2"; sed 's/^/    | /' "$out" | head -20; return; }
  python3 -c 'import json, sys; doc = json.load(open(sys.argv[1])); sys.exit(0 if eval(sys.argv[2]) else 1)' \
    "$out" "$1" || { fail "JSON: $2: $1"; sed 's/^/    | /' "$out" | head -40; }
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
  expect_in "$err" "tarvex: b.tvx.sha256 has no SHA-256 line for b.tvx (details: $work/cwd/Tarvex.log)"
  rm b.tvx.sha256
  run 0 "$tarvex" verify -q b.tvx
  expect_eq "$(cat "$out")" "b.tvx: sound Exchange 2000 backup, $(wc -c <b.tvx) bytes (its structure is sound; with no b.tvx.sha256, its contents were not checked against a digest)" "verify without a digest"
  ;;

UsageErrorsExitWithTwo)
  run 2 "$tarvex"
  expect_in "$err" "Usage: tarvex"
  # A usage error is one line naming the problem, then where the help is; never the help.
  run 2 "$tarvex" frobnicate
  expect_in "$err" "tarvex: Unmatched argument at index 0: 'frobnicate'"
  expect_in "$err" "see 'tarvex --help' or 'tarvex help COMMAND'"
  run 2 "$tarvex" backup EXCH1
  expect_in "$err" "Missing required parameters"
  expect_in "$err" "see 'tarvex backup --help'"
  expect_not_in "$err" "Usage:"
  expect_eq "$(wc -l <"$err")" 2 "lines of a usage error"
  run 2 "$tarvex" backup --bogus EXCH1 "$SG1" x.tvx
  expect_in "$err" "Unknown option: '--bogus'"
  # The unknown option is named first, before what is missing.
  run 2 "$tarvex" backup --bogus EXCH1
  expect_in "$err" "tarvex: Unknown option: '--bogus'"
  run 2 "$tarvex" verify a b
  run 2 "$tarvex" restore EXCH1
  run 2 "$tarvex" restore --sha256 1234 EXCH1 -
  expect_in "$err" "--sha256 takes 64 hexadecimal digits"
  for command in list backup restore verify; do
    run 0 "$tarvex" "$command" --help
    expect_in "$out" "Usage: tarvex $command"
  done
  run 0 "$tarvex" help chain
  expect_in "$out" "Usage: tarvex chain"
  run 0 "$tarvex" --help
  expect_in "$out" "Exit status: 0 done, 1 failed, 2 wrong usage, 130 interrupted (Ctrl-C), 143"
  expect_in "$out" "terminated (SIGTERM)."
  run 0 "$tarvex" --version
  expect_in "$out" "tarvex 1.1 (commit "
  expect_not_in "$out" "(commit unknown)"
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
  trace=$TARVEX_NETWORK_ROOT/EXCH1/trace.log
  # signal | exit status (Ctrl-C, then what a service manager sends)
  for signal_status in "INT 130" "TERM 143"; do
    signal=${signal_status% *}
    set -m  # the background job must not ignore SIGINT, as a non-interactive shell's would
    # Standard error counts as a terminal here, so the progress line is drawn.
    TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stderr.tty=true" \
      "$tarvex" backup EXCH1 "$SG1" b.tvx >"$work/int.out" 2>"$work/int.err" &
    pid=$!
    set +m
    wait_for "ls -A | grep -q '^\.b\.tvx\..*\.partial$' && [ \$(cat .b.tvx.*.partial | wc -c) -gt 150000 ]"
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    sed 's/^/    stderr: /' "$work/int.err"
    expect_eq "$status" "${signal_status#* }" "exit status after SIG$signal"
    expect_in "$work/int.err" "interrupted; nothing was kept"
    expect_in "$work/int.err" $'\rbackup  '
    expect_in "$work/int.err" "/s  0:0"
    expect_files ""
  done
  expect_eq "$(grep -c 'HrESEBackupInstanceEnd(succeeded=0)' "$trace")" 2 "backups ended as failed"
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

BackupTargetKinds)
  create_exch1
  mkdir sub dir
  ln -s sub/target.tvx link.tvx
  mkfifo pipe.fifo
  # name | exit status | whether the server is contacted
  trace=$TARVEX_NETWORK_ROOT/EXCH1/trace.log
  while IFS='|' read -r name status contacted; do
    before=$(trace_lines EXCH1)
    truncations=$(grep -c HrESEBackupTruncateLogs "$trace" 2>/dev/null)
    if [ "$name" = pipe.fifo ]; then
      cat pipe.fifo >from-fifo.tvx &
    fi
    run "$status" "$tarvex" backup EXCH1 "$SG1" "$name"
    wait
    after=$(trace_lines EXCH1)
    if [ "$contacted" = no ]; then
      expect_eq "$after" "$before" "trace lines after a backup to '$name'"
    fi
    if [ "$status" != 0 ]; then
      expect_eq "$(grep -c HrESEBackupTruncateLogs "$trace" 2>/dev/null)" "$truncations" \
        "truncations by a failed backup to '$name'"
    fi
  done <<'TABLE'
new.tvx|0|yes
link.tvx|0|yes
pipe.fifo|0|yes
/dev/null|0|yes
/dev/full|1|yes
dir|1|no
nodir/b.tvx|1|no
|2|no
TABLE
  # A regular file: renamed into place with its digest.
  run 0 sha256sum -c new.tvx.sha256
  # A symbolic link: followed, its target written, the link left as it was.
  [ -L link.tvx ] || fail "link.tvx is no longer a symbolic link"
  [ -f sub/target.tvx ] || fail "the link's target was not written"
  run 0 bash -c "cd sub && sha256sum -c target.tvx.sha256"
  run 0 "$tarvex" verify link.tvx
  expect_in "$out" "link.tvx: sound Exchange 2000 backup"
  expect_in "$out" "sha256 matches"
  # A FIFO: written straight into, the digest printed rather than stored.
  [ -p pipe.fifo ] || fail "pipe.fifo is no longer a FIFO"
  run 0 "$tarvex" verify -q from-fifo.tvx
  expect_in "$work/err.4" "-> pipe.fifo: "
  expect_in "$work/err.4" "sha256 $(sha256sum <from-fifo.tvx | cut -c1-64)"
  # Devices stay devices; nothing is written beside them.
  [ -c /dev/null ] || fail "/dev/null is no longer a character device"
  [ -c /dev/full ] || fail "/dev/full is no longer a character device"
  [ ! -e /dev/null.sha256 ] && [ ! -e /dev/full.sha256 ] || fail "a digest beside a device"
  expect_in "$work/err.6" "failed writing /dev/full: No space left on device"
  expect_in "$work/err.7" "tarvex: dir is a directory: name a file in it, e.g. dir/backup.tvx"
  expect_in "$work/err.8" "nodir is not a directory"
  expect_in "$work/err.9" "tarvex: FILE is empty: name a file, or '-' for standard output"
  expect_eq "$(ls -A sub dir | grep -c partial)" 0 "temporary files left"
  expect_files "dir from-fifo.tvx link.tvx new.tvx new.tvx.sha256 pipe.fifo sub "
  ;;

ComponentTypoNamesTheNearest)
  create_exch1
  run 1 "$tarvex" backup EXCH1 "Microsoft Information Store|First Storage Grup" b.tvx
  expect_eq "$(head -1 "$err")" "tarvex: EXCH1 has no component \"Microsoft Information Store|First Storage Grup\"; did you mean \"$SG1\"? (tarvex list EXCH1) (details: $work/cwd/Tarvex.log)" "the typo's line"
  expect_not_in "$TARVEX_NETWORK_ROOT/EXCH1/trace.log" "HrESEBackupSetup"
  run 1 "$tarvex" backup EXCH1 "Exchange MDB Database" b.tvx
  expect_in "$err" "EXCH1 has no component \"Exchange MDB Database\"; it has \"$SG1\", \"$SG2\" (tarvex list EXCH1)"
  expect_files ""
  # A listing that fails decides nothing: the backup goes ahead on the stream's own answer.
  run 0 "$sim" fault EXCH1 add '{"kind":"fail","call":"HrESEBackupRestoreGetRegistered","code":"0xC7FF1234"}'
  run 0 "$tarvex" backup EXCH1 "$SG1" b.tvx
  expect_files "b.tvx b.tvx.sha256 "
  ;;

RestoreSaysWhyItsInputFailed)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  run 0 "$sim" set-state EXCH1 --dismount
  trace=$TARVEX_NETWORK_ROOT/EXCH1/trace.log
  # Truncated: the defect and its offset, and the storage group is partly restored.
  size=$(wc -c <b.tvx)
  head -c $((size / 2)) b.tvx >cut.tvx
  run 1 "$tarvex" restore EXCH1 cut.tvx
  expect_in "$err" "tarvex: restore onto EXCH1 failed: Error: (8007001e) "
  expect_in "$err" "tarvex: hint: cut.tvx is not a sound backup: defect at byte $((size / 2)): the stream ends at byte $((size / 2))"
  expect_in "$err" "(tarvex verify cut.tvx)"
  expect_in "$err" "tarvex: hint: EXCH1 \"$SG1\" may be partly restored: restore it again"
  # Foreign: not a backup at all; the server was never told of a storage group.
  head -c 5000 /dev/zero | tr '\0' 'x' >foreign.tvx
  run 1 "$tarvex" restore EXCH1 foreign.tvx
  expect_in "$err" "(8007000d) "
  expect_in "$err" "foreign.tvx is not a sound backup: defect at byte 0: "
  expect_not_in "$err" "partly restored"
  # One content byte flipped: sound in structure, but its digest differs from b.tvx.sha256.
  # The last piece is held back, so the restore never completes.
  cp b.tvx flipped.tvx
  sed 's/b\.tvx/flipped.tvx/' b.tvx.sha256 >flipped.tvx.sha256
  flip_byte flipped.tvx $((size / 3))
  run 0 "$tarvex" verify -q - <flipped.tvx
  completes=$(grep -c HrESERestoreComplete "$trace")
  run 1 "$tarvex" restore EXCH1 flipped.tvx
  expect_in "$err" "tarvex: restore onto EXCH1 failed: flipped.tvx is damaged: its sha256 "
  expect_in "$err" "is not the one in flipped.tvx.sha256 ($(cut -c1-64 b.tvx.sha256)); its last piece was held back, so the restore was not completed"
  expect_in "$err" "may be partly restored"
  expect_eq "$(grep -c HrESERestoreComplete "$trace")" "$completes" "completions after the damaged file"
  expect_in "$trace" "HrESERestoreClose(abandon=1)"
  # From standard input, --sha256 takes the digest's place.
  run 1 bash -c "'$tarvex' restore --sha256 $(cut -c1-64 b.tvx.sha256) EXCH1 - <flipped.tvx"
  expect_in "$err" "standard input is damaged: its sha256 "
  expect_eq "$(grep -c HrESERestoreComplete "$trace")" "$completes" "completions after the damaged input"
  run 0 bash -c "'$tarvex' restore --sha256 $(cut -c1-64 b.tvx.sha256) EXCH1 - <b.tvx"
  expect_in "$err" "restore onto EXCH1 <- standard input: $size bytes"
  expect_in "$err" "sha256 matches"
  run 0 "$tarvex" restore EXCH1 b.tvx
  expect_in "$err" "sha256 matches"
  run 0 "$sim" check EXCH1
  ;;

FailureLinesPointAtTheLog)
  create_exch1
  run 1 "$tarvex" list NOSUCH
  expect_in "$err" "(details: $work/cwd/Tarvex.log)"
  [ -s Tarvex.log ] || fail "Tarvex.log holds nothing"
  # The vendor libraries not found: both named, and where they are looked for.
  run 1 env -u LD_LIBRARY_PATH -u TARVEX_REGISTRY "$tarvex" list EXCH1
  expect_in "$err" "tarvex: Error: (80070485) "
  expect_in "$err" "tarvex: hint: the Exchange backup client libraries were not found or not usable: ESEBCLI2.DLL"
  expect_in "$err" "EDBBCLI.DLL"
  expect_in "$err" "TARVEX_REGISTRY"
  expect_in "$err" "LD_LIBRARY_PATH"
  # An Exchange 5.5 restore: off its own server, and while its store holds the files.
  [ -e "$(dirname "$sim")/EDBBCLI.DLL" ] && {
    run 0 "$sim" create OLD55 --kind 55 --db-size 64K --logs 1 --log-size 16K
    run 0 "$tarvex" backup -q OLD55 "Exchange MDB Database" mdb.tvx
    run 1 env COMPUTERNAME=OLD55 "$tarvex" restore OLD55 mdb.tvx
    expect_in "$err" "(80070020) "
    expect_in "$err" "tarvex: hint: the store holds its files open: stop the store"
    run 0 "$sim" set-state OLD55 --store-stopped
    run 1 env -u COMPUTERNAME "$tarvex" restore OLD55 mdb.tvx
    expect_in "$err" "(80070003) "
    expect_in "$err" "tarvex: hint: an Exchange 5.5 restore writes its files on the computer it runs on: run it on the Exchange 5.5 server itself"
    # The error text stays on the first line, the advice after it.
    expect_eq "$(head -1 "$err" | grep -c '^tarvex: restore onto OLD55 failed: Error: (80070003) ')" 1 "the first line"
  }
  # A log that cannot be written (here the name is taken by a directory): said once.
  rm -f Tarvex.log
  mkdir Tarvex.log
  run 1 "$tarvex" list NOSUCH
  expect_eq "$(grep -c 'Tarvex.log cannot be written' "$err")" 1 "warnings about the log"
  expect_not_in "$err" "(details: "
  rmdir Tarvex.log
  ;;

JsonOutputsParse)
  create_exch1
  run 0 "$tarvex" list --json EXCH1
  expect_json "doc['server'] == 'EXCH1' and doc['components'] == ['$SG1', '$SG2']" "list"
  run 0 "$tarvex" backup --json EXCH1 "$SG1" b.tvx
  expect_json "doc['component'] == '$SG1' and doc['kind'] == 'full' and doc['bytes'] == $(wc -c <b.tvx) and doc['sha256'] == '$(cut -c1-64 b.tvx.sha256)' and doc['generations'] == [1, 2, 3] and doc['logBase'] == 'E00'" "backup"
  run 0 "$sim" add-logs EXCH1 2
  run 0 "$tarvex" backup --json --logs-only EXCH1 "$SG1" l.tvx
  expect_json "doc['kind'] == 'logs-only' and doc['generations'] == [4, 5, 6]" "logs-only backup"
  run 0 "$tarvex" verify --json b.tvx
  expect_json "doc['sound'] and doc['engine'] == 'Exchange 2000' and doc['defects'] == [] and doc['sha256Matches'] and doc['holds']['storageGroup'] == 'First Storage Group'" "verify"
  head -c 1000 b.tvx >cut.tvx
  run 1 "$tarvex" verify --json cut.tvx
  expect_json "not doc['sound'] and doc['defects'][0]['offset'] == 1000 and 'ends at byte 1000' in doc['defects'][0]['message'] and doc['sha256Expected'] is None" "verify of a defect"
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$tarvex" restore --json EXCH1 b.tvx
  expect_json "doc['server'] == 'EXCH1' and doc['restored'] == '$SG1' and doc['sha256Checked'] and doc['result'] == 'ok'" "restore"
  run 0 "$tarvex" chain --json l.tvx b.tvx
  expect_json "doc['continuous'] and doc['chains'][0]['restoreOrder'] == ['b.tvx', 'l.tvx']" "chain"
  ;;

ChainOfStoredBackups)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" full.tvx
  run 0 "$sim" add-logs EXCH1 2
  run 0 "$tarvex" backup -q --logs-only EXCH1 "$SG1" logs1.tvx
  run 0 "$sim" add-logs EXCH1 1
  run 0 "$tarvex" backup -q --logs-only EXCH1 "$SG1" logs2.tvx
  run 0 "$tarvex" backup -q EXCH1 "$SG2" other.tvx
  # In any order: one chain per storage group, restored full first.
  for order in "full.tvx logs1.tvx logs2.tvx other.tvx" "logs2.tvx other.tvx full.tvx logs1.tvx"; do
    # shellcheck disable=SC2086 # the order is a list of names
    run 0 "$tarvex" chain $order
    expect_in "$out" "$SG1"
    expect_in "$out" "  continuous: generations 1-8 from a full backup"
    expect_in "$out" "  restore in this order: full.tvx logs1.tvx logs2.tvx"
    expect_in "$out" "  restore in this order: other.tvx"
    expect_in "$out" "chain: every chain is continuous"
  done
  # A logs-only backup left out: the gap and the generations it takes.
  run 1 "$tarvex" chain logs2.tvx full.tvx
  expect_in "$out" "  GAP: generations 4-6 are missing between full.tvx and logs2.tvx"
  expect_in "$out" "chain: BROKEN"
  # No full backup; a file that is no backup.
  run 1 "$tarvex" chain logs1.tvx logs2.tvx
  expect_in "$out" "  BROKEN: no full backup: a chain starts with one"
  head -c 2000 full.tvx >cut.tvx
  run 1 "$tarvex" chain cut.tvx logs1.tvx full.tvx
  expect_in "$out" "cut.tvx: NOT SOUND: defect at byte 2000"
  ;;

WholeServerBackupAndManifestRestore)
  create_exch1
  # The second storage group cannot be read: its backup fails, the first one's does not
  # (--keep-logs: this run is not part of the chain below).
  run 0 "$sim" fault EXCH1 add '{"kind":"checksum","file":"D:\\Exchsrvr\\SG2\\priv1.edb","offset":8192}'
  run 1 "$tarvex" backup EXCH1 --all failed --keep-logs
  expect_in "$err" "backup of EXCH1 \"$SG2\" failed: Error: (c7ff0027) "
  expect_in "$err" "backup of EXCH1 --all: 1 of 2 components backed up, FAILED: \"$SG2\"; manifest failed/manifest.json"
  out=failed/manifest.json
  expect_json "doc['server'] == 'EXCH1' and [c['result'] for c in doc['components']] == ['ok', 'failed'] and doc['components'][1]['file'] is None and 'c7ff0027' in doc['components'][1]['error']" "manifest of a failed run"
  expect_json "all(k in doc['components'][0] for k in ('component', 'file', 'kind', 'bytes', 'sha256', 'generations', 'result', 'time'))" "a manifest entry"
  run 0 bash -c "cd failed && sha256sum -c *.sha256"
  expect_eq "$(ls failed | grep -c 'Second_Storage_Group')" 0 "files of the failed component"
  run 0 "$sim" fault EXCH1 clear
  run 0 "$tarvex" backup -q EXCH1 --all backups --jobs 1
  run 0 "$sim" add-logs EXCH1 2
  sleep 1  # each run's files have names of their own
  run 0 "$tarvex" backup EXCH1 --all backups --logs-only --json
  expect_json "[c['kind'] for c in doc['components']] == ['full', 'full', 'logs-only', 'logs-only'] and all(c['result'] == 'ok' for c in doc['components'])" "the manifest keeps the earlier run"
  run 0 "$tarvex" chain backups/*.tvx
  expect_in "$out" "chain: every chain is continuous"
  # Restored in chain order from the manifest: each full backup, then its logs.
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$sim" wipe EXCH1
  run 0 "$tarvex" restore EXCH1 --manifest backups/manifest.json
  expect_eq "$(grep -c 'sha256 matches' "$err")" 4 "restores from the manifest"
  expect_eq "$(grep -o '_Group\.[a-z]*\.' "$err" | tr '\n' ' ')" "_Group.full. _Group.logs. _Group.full. _Group.logs. " "the order of the restores"
  run 0 "$sim" check EXCH1
  ;;

BackupKeepsOnlyWhatTheServerAcknowledged)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  before=$(sha256sum <b.tvx)
  # The server fails after the last byte: the new file was in place, the old one comes back.
  run 0 "$sim" add-logs EXCH1 1
  run 0 "$sim" fault EXCH1 add '{"kind":"fail","call":"HrESEBackupTruncateLogs","code":"0xC7FF1234"}'
  run 1 "$tarvex" backup EXCH1 "$SG1" b.tvx
  expect_in "$err" "failed: the server did not acknowledge it: "
  expect_in "$err" "; b.tvx is as it was before"
  expect_eq "$(sha256sum <b.tvx)" "$before" "b.tvx after an unacknowledged backup"
  run 0 sha256sum -c b.tvx.sha256
  expect_files "b.tvx b.tvx.sha256 "
  run 0 "$sim" fault EXCH1 clear
  # The file cannot take its name (a directory took it meanwhile): the backup fails and
  # leaves nothing of its own.
  run 0 "$sim" fault EXCH1 add '{"kind":"slow","call":"HrESEBackupReadFile","milliseconds":40}'
  "$tarvex" backup EXCH1 "$SG1" c.tvx >"$work/slow.out" 2>"$work/slow.err" &
  pid=$!
  wait_for "ls -A | grep -q '^\.c\.tvx\..*\.partial$'"
  mkdir -p c.tvx/taken
  wait "$pid"
  status=$?
  sed 's/^/    stderr: /' "$work/slow.err"
  expect_eq "$status" 1 "exit status when the file cannot take its name"
  expect_in "$work/slow.err" "failed storing c.tvx: "
  expect_in "$work/slow.err" "nothing was kept and no logs were truncated"
  [ -d c.tvx/taken ] || fail "c.tvx was replaced"
  expect_files "b.tvx b.tvx.sha256 c.tvx "
  ;;

ProgressShowsTotalAndTimeLeft)
  create_exch1
  run 0 "$tarvex" backup -q EXCH1 "$SG1" b.tvx
  run 0 "$sim" set-state EXCH1 --dismount
  run 0 "$sim" fault EXCH1 add '{"kind":"slow","call":"HrESERestoreWriteFile","milliseconds":150}'
  run 0 env TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stderr.tty=true -Dtarvex.columns=200" \
    "$tarvex" restore EXCH1 b.tvx
  expect_in "$err" $'\rrestore  '
  expect_in "$err" " of 520.7 KiB ("
  expect_in "$err" "%)"
  expect_in "$err" " left"
  expect_in "$err" "completing"
  run 0 "$sim" fault EXCH1 clear
  run 0 "$sim" set-state EXCH1 --mount
  run 0 env TARVEX_JAVA_OPTIONS="$TARVEX_JAVA_OPTIONS -Dtarvex.stderr.tty=true" \
    "$tarvex" backup EXCH1 "$SG1" c.tvx
  expect_in "$err" "committing"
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
  for f in bin/tarvex share/java/tarvex.jar share/man/man1/tarvex.1 \
    share/bash-completion/completions/tarvex; do
    [ -f "$prefix/$f" ] || fail "no $f under the prefix"
  done
  ls "$prefix"/lib*/libTarvex.so >/dev/null 2>&1 || fail "no libTarvex.so under the prefix"
  [ -x "$prefix/bin/tarvex" ] || fail "bin/tarvex is not executable"
  # The manual page and the completion come from the command definitions.
  expect_in "$prefix/share/man/man1/tarvex.1" ".SS tarvex chain"
  expect_in "$prefix/share/man/man1/tarvex.1" "\-\-manifest"
  run 0 bash -c "source '$prefix/share/bash-completion/completions/tarvex' && complete -p tarvex"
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
