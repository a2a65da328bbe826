#!/usr/bin/env bash
# Runs a libFuzzer target for a while over its seed corpus. New inputs go to
# a scratch folder, so the tracked corpus stays as it is; an input that
# fails is kept in fuzz-failures/ to reproduce with: FUZZER fuzz-failures/FILE
# Usage: tests/fuzz/run.sh FUZZER CORPUS [SECONDS]   (default 60)
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=${3:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new" "$work/artifacts"
if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/new" "$corpus" >"$work/log" 2>&1; then
  tail -n 60 "$work/log"
  mkdir -p fuzz-failures
  cp "$work"/artifacts/* fuzz-failures/ 2>/dev/null || true
  echo "fuzzing found a failure; the input is in fuzz-failures/"
  exit 1
fi
grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log"
