#!/usr/bin/env bash
# tariff-batch against the C loop a user would write first, on 10 million
# random jobs read from a file and written to a file: interleaved rounds,
# the best of each. Checks that both write the same bytes, prints jobs per
# second, MB/s and the ratios, and exits 1 when a target is missed.
# Usage: bench/batch_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
b=$1
rounds=${2:-5}
jobs=10000000
work=${TARIFF_BENCH_DIR:-$b/batch-bench}
mkdir -p "$work"
in=$work/jobs-$jobs.txt
[ -s "$in" ] || python3 "$(dirname "$0")/gen_jobs.py" $jobs >"$in"
size=$(stat -c %s "$in")

# Microseconds that a command took, its output going to a new file $1.
# The old file's removal and the writing back of earlier output to disk
# happen before the clock starts: they would be charged to whichever
# command came next.
seconds() {
  local out=$1 start end
  shift
  [ "$out" = /dev/null ] || rm -f "$out"
  sync
  start=$(date +%s%N)
  "$@" >"$out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

declare -A best
names=(cat baseline one two)
for ((r = 1; r <= rounds; r++)); do
  for name in "${names[@]}"; do
    case $name in
      cat) t=$(seconds /dev/null cat "$in") ;;
      baseline) t=$(seconds "$work/out" "$b/bench/tariff_batch_baseline" <"$in") ;;
      one) t=$(seconds "$work/out" "$b/batch/tariff-batch" -j1 "$in") ;;
      two) t=$(seconds "$work/out" "$b/batch/tariff-batch" -j2 "$in") ;;
    esac
    if [ -z "${best[$name]:-}" ] || [ "$t" -lt "${best[$name]}" ]; then best[$name]=$t; fi
    if [ "$name" = baseline ]; then
      mv "$work/out" "$work/baseline.out"
    elif [ "$name" != cat ] && ! cmp -s "$work/out" "$work/baseline.out"; then
      echo "tariff-batch ($name thread) and the baseline wrote different output"
      exit 1
    fi
  done
done

echo "$jobs jobs, $((size / 1000000)) MB, best of $rounds interleaved rounds, on $(nproc) cores:"
status=0
report() { # name label target
  local t=${best[$1]}
  awk -v t="$t" -v n=$jobs -v s="$size" -v base="${best[baseline]}" -v label="$2" -v target="$3" 'BEGIN {
    ratio = base / t
    printf "  %-32s %7.3f s %6.1f M jobs/s %7.0f MB/s", label, t / 1e6, n / t, s / t
    met = ratio >= target
    if (target != "") printf "  %5.1f x baseline (target at least %s: %s)", ratio, target, (met ? "met" : "MISSED")
    printf "\n"
    exit (target != "" && !met)
  }' || status=1
}
report cat "cat FILE > /dev/null" ""
report baseline "baseline: scanf/long double/printf" ""
report one "tariff-batch -j1" 16
report two "tariff-batch -j2 (both cores)" 30
rm -f "$work/out" "$work/baseline.out"
exit $status
