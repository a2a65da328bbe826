#!/usr/bin/env bash
# tariff-batch never writes onto what it reads, and nothing meant for a
# standard stream lands in a file: each case runs the built program with the
# shell's redirections on real files, and checks the exit status, the
# message and that every input is as it was.
# Usage: tests/batch_clashes.sh TARIFF_BATCH
set -uo pipefail
batch=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
export_csv=$'w,d,stored\n10,230,1372.00\n3,100,650.01\n'
jobs=$'10 230\n3 100\n'

# check NAME STATUS MESSAGE COMMAND: runs COMMAND (with export.csv and
# jobs.txt fresh), wants its exit status and MESSAGE in its standard error,
# and both inputs unchanged.
check() {
  local name=$1 status=$2 message=$3 rc
  shift 3
  printf '%s' "$export_csv" >export.csv
  printf '%s' "$jobs" >jobs.txt
  rm -f err out m.csv
  bash -c "$*" 2>err
  rc=$?
  if [ "$rc" != "$status" ]; then
    echo "FAIL $name: exit $rc, not $status: $(cat err)"
    failed=1
  elif [ -n "$message" ] && ! grep -qF -- "$message" err; then
    echo "FAIL $name: no \"$message\" in: $(cat err)"
    failed=1
  elif [ "$(cat export.csv)" != "$(printf '%s' "$export_csv")" ] || [ "$(cat jobs.txt)" != "$(printf '%s' "$jobs")" ]; then
    echo "FAIL $name: an input changed"
    failed=1
  else
    echo "ok $name"
  fi
}

b="'$batch'"
csv_check="$b --check --csv --stored=stored"
check mismatches-is-dev-stdin 2 "/dev/stdin: --mismatches names an input" "$csv_check --mismatches=/dev/stdin <export.csv"
check mismatches-is-proc-fd-0 2 "--mismatches names an input" "$csv_check --mismatches=/proc/self/fd/0 <export.csv"
check mismatches-is-a-named-input 2 "--mismatches names an input" "$csv_check --mismatches=./export.csv export.csv"
check mismatches-is-dash 2 "--mismatches=-: name a file" "$csv_check --mismatches=- <export.csv"
check mismatches-is-stdout 2 "--mismatches names standard output" "$csv_check --mismatches=/dev/stdout export.csv >out"
check mismatches-is-redirected-stdout 2 "--mismatches names standard output" "$csv_check --mismatches=m.csv export.csv >m.csv"
check mismatches-is-stderr 2 "--mismatches names standard error" "$csv_check --mismatches=m.csv export.csv 2>m.csv; rc=\$?; cat m.csv >&2; exit \$rc"
check lines-output-is-input 1 "jobs.txt: input file is output file" "$b jobs.txt >>jobs.txt"
check lines-output-is-standard-input 1 "(standard input): input file is output file" "$b <jobs.txt >>jobs.txt"
check csv-output-is-input 1 "export.csv: input file is output file" "$b --csv export.csv >>export.csv"
check check-output-is-input 2 "jobs.txt: input file is output file" "$b --check jobs.txt >>jobs.txt"
check second-input-is-output 1 "jobs.txt: input file is output file" "$b export.csv jobs.txt >>jobs.txt"
# With a standard stream closed, the mismatches file does not take its
# descriptor: the report fails to be written, and nothing of it is in the file.
check closed-stdout 2 "error writing standard output" "$csv_check --mismatches=m.csv export.csv >&-; rc=\$?; grep -q 'ties to even' m.csv && exit 9; exit \$rc"
check closed-stderr 1 "" "$csv_check --mismatches=m.csv export.csv 2>&- >out; rc=\$?; grep -q '^3,100,650.01,' m.csv || exit 9; exit \$rc"
check closed-stderr-bad-record 2 "" "printf 'w,d,stored\\n10,x,1\\n' | $csv_check --mismatches=m.csv 2>&- >out; rc=\$?; grep -q tariff-batch m.csv && exit 9; exit \$rc"
check closed-stdin 1 "(standard input): Bad file descriptor" "$b <&-"
check closed-stdout-lines 1 "error writing standard output" "$b jobs.txt >&-"
# A run that fails before it checks anything leaves the mismatches file as
# it was.
check mismatches-kept-on-a-bad-column 2 "no column" "echo keep >m.csv; $csv_check --id=zz --mismatches=m.csv export.csv; rc=\$?; [ \"\$(cat m.csv)\" = keep ] || exit 9; exit \$rc"
check mismatches-kept-on-a-missing-input 2 "missing.csv" "echo keep >m.csv; $csv_check --mismatches=m.csv missing.csv; rc=\$?; [ \"\$(cat m.csv)\" = keep ] || exit 9; exit \$rc"
# A check that is done empties it, even with nothing to write.
check mismatches-emptied-by-a-check 0 "" "echo keep >m.csv; printf '10,230,1372.00\\n' | $b --check --csv --mismatches=m.csv --no-header --stored=3 >out; rc=\$?; [ -s m.csv ] && exit 9; exit \$rc"
# The null device and a terminal are no such files.
check null-device 0 "" "$b /dev/null >/dev/null"
[ "$failed" = 0 ] && echo "all clash cases passed"
exit "$failed"
