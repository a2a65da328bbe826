#!/usr/bin/env bash
# tariff-batch --csv on a billing export of 10 million rows (bench/
# gen_export.py), file to file, against the exact path a Python user has
# (pandas read_csv, tariff.price_array, format_array, to_csv, with Debian's
# Python) and against plain tariff-batch on plain jobs of the same count;
# Miller's put with the formula (binary64), when installed, is shown with
# its count of wrong charges and not judged; cat is the floor. Interleaved
# rounds, the best of each (pandas, at tens of seconds, runs once).
# Targets: at least 10 times pandas' speed, and at least half the MB/s of
# plain tariff-batch -j2. tariff.price_csv file to file (timed inside
# Python: a program calls it once its interpreter and imports are up): at
# least 0.90 of tariff-batch --csv -j1's MB/s, the same bytes, and at least
# 20 times pandas' speed. And --check --csv on the same rows with a legacy
# column as a spreadsheet saved it (bench/gen_stored.py): at least half of
# --csv's MB/s on that file, memory flat. Exits 1 when one is missed.
# Usage: bench/csv_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
b=$(cd "$1" && pwd)
rounds=${2:-3}
rows=${TARIFF_BENCH_ROWS:-10000000}
work=${TARIFF_BENCH_DIR:-$b/batch-bench}
mkdir -p "$work"
export_csv=$work/export-$rows.csv
jobs=$work/jobs-$rows.txt
[ -s "$export_csv" ] || python3 "$here/gen_export.py" $rows >"$export_csv"
[ -s "$jobs" ] || python3 "$here/gen_jobs.py" $rows >"$jobs"
stored=$work/stored-$rows.csv
[ -s "$stored" ] || "$b/batch/tariff-batch" --csv "$export_csv" | python3 "$here/gen_stored.py" >"$stored"
stored_size=$(stat -c %s "$stored")
csv_size=$(stat -c %s "$export_csv")
jobs_size=$(stat -c %s "$jobs")

seconds() { # output file, then the command; microseconds
  local out=$1 start end
  shift
  [ "$out" = /dev/null ] || rm -f "$out"
  sync
  start=$(date +%s%N)
  "$@" >"$out" || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
declare -A best
keep() { # name, then the command; a failed command ends the benchmark
  local name=$1 t
  shift
  t=$(seconds "$@") || exit 1
  if [ -z "${best[$name]:-}" ] || [ "$t" -lt "${best[$name]}" ]; then best[$name]=$t; fi
}
# price_csv's own time, in microseconds, the target removed first as the
# shell's > truncates tariff-batch's before its clock starts.
cat >"$work/price_csv.py" <<'PY'
import os, sys, time
import tariff
if os.path.exists(sys.argv[2]):
    os.unlink(sys.argv[2])
start = time.perf_counter()
tariff.price_csv(sys.argv[1], sys.argv[2])
print(round((time.perf_counter() - start) * 1e6))
PY
keep_inner() { # name, then a command that prints its own microseconds
  local name=$1 t
  shift
  sync
  t=$("$@") || { echo "failed: $*" >&2; exit 1; }
  if [ -z "${best[$name]:-}" ] || [ "$t" -lt "${best[$name]}" ]; then best[$name]=$t; fi
}
for ((r = 1; r <= rounds; r++)); do
  keep cat /dev/null cat "$export_csv"
  keep csv_j1 "$work/csv_j1.out" "$b/batch/tariff-batch" --csv -j1 "$export_csv"
  keep_inner price_csv env PYTHONPATH="$b/python/package" /usr/bin/python3 "$work/price_csv.py" "$export_csv" "$work/price_csv.out"
  keep csv "$work/csv.out" "$b/batch/tariff-batch" --csv "$export_csv"
  keep plain "$work/plain.out" "$b/batch/tariff-batch" -j2 "$jobs"
  keep stored_csv "$work/stored.out" "$b/batch/tariff-batch" --csv --charge-column=recomputed "$stored"
  # --check exits 1: some figures are a cent off, on purpose.
  keep check /dev/null sh -c '"$0" --check --csv --stored=legacy --tally-only "$1"; [ $? -eq 1 ]' "$b/batch/tariff-batch" "$stored"
done
check_memory=$( { /usr/bin/time -f %M "$b/batch/tariff-batch" --check --csv --stored=legacy --tally-only "$stored" >/dev/null || true; } 2>&1 | tail -n 1)
cat >"$work/pandas_path.py" <<'PY'
import sys
import numpy as np
import pandas as pd
import tariff
df = pd.read_csv(sys.argv[1])
charges = tariff.price_array(df["w"], df["d"])
df["charge"] = np.where(np.isnan(charges), "", tariff.format_array(charges))
df.to_csv(sys.stdout, index=False)
PY
keep pandas "$work/pandas.out" env PYTHONPATH="$b/python/package" /usr/bin/python3 "$work/pandas_path.py" "$export_csv"
# The two write the same charges (pandas rewrites quoting and line ends).
python3 - "$work/csv.out" "$work/pandas.out" <<'PY' || { echo "tariff-batch --csv and the pandas path priced differently"; exit 1; }
import csv, sys
a = [r[-1] for r in csv.reader(open(sys.argv[1], newline=""))]
b = [r[-1] for r in csv.reader(open(sys.argv[2], newline=""))]
sys.exit(0 if len(a) == len(b) > 1 and a == b else 1)
PY
cmp -s "$work/csv_j1.out" "$work/price_csv.out" || { echo "tariff.price_csv wrote other bytes than tariff-batch --csv"; exit 1; }
echo "$rows rows, $((csv_size / 1000000)) MB of CSV; best of $rounds interleaved rounds (pandas: one), on $(nproc) cores:"
line() { awk -v t="$2" -v s="$3" -v label="$1" 'BEGIN { printf "  %-44s %8.3f s %6.0f MB/s\n", label, t / 1e6, s / t }'; }
line "cat FILE > /dev/null" "${best[cat]}" "$csv_size"
line "tariff-batch --csv" "${best[csv]}" "$csv_size"
line "tariff-batch --csv -j1" "${best[csv_j1]}" "$csv_size"
line "tariff.price_csv, file to file (one thread)" "${best[price_csv]}" "$csv_size"
line "tariff-batch -j2, plain jobs of as many rows" "${best[plain]}" "$jobs_size"
line "pandas: read_csv, price_array, format_array, to_csv" "${best[pandas]}" "$csv_size"
line "tariff-batch --csv, a legacy column as saved" "${best[stored_csv]}" "$stored_size"
line "tariff-batch --check --csv --tally-only, the same" "${best[check]}" "$stored_size"
echo "    --check --csv peak memory: $((check_memory / 1024)) MiB"
if command -v mlr >/dev/null; then
  t=$(seconds "$work/mlr.out" mlr --icsv --ocsv put '
    $w2 = $w % 10 != 0 ? $w + 10 : $w; $d2 = $d % 50 != 0 ? $d + 50 : $d;
    f = $d2 > 1999 ? 0.90 : $d2 > 999 ? 0.92 : $d2 > 499 ? 0.95 : $d2 > 249 ? 0.98 : 1.0;
    $charge = $d2 < 0 ? "" : fmtnum($w2 * 0.5 * $d2 * f, "%.2f"); unset $w2, $d2' "$export_csv")
  wrong=$(python3 - "$work/csv.out" "$work/mlr.out" <<'PY'
import csv, sys
a = [r[-1] for r in csv.reader(open(sys.argv[1], newline=""))]
b = [r[-1] for r in csv.reader(open(sys.argv[2], newline=""))]
if len(a) != len(b):
    sys.exit(f"Miller wrote {len(b)} records, not {len(a)}")
print(sum(x != y for x, y in zip(a, b)))
PY
) || exit 1
  line "Miller put with the formula (not judged)" "$t" "$csv_size"
  echo "    Miller wrote $wrong of the $rows charges wrong"
else
  echo "  Miller: not installed (apt-get install miller), not run"
fi
awk -v csv="${best[csv]}" -v pandas="${best[pandas]}" -v plain="${best[plain]}" -v cs="$csv_size" -v js="$jobs_size" \
  -v check="${best[check]}" -v stored="${best[stored_csv]}" -v mem="$check_memory" \
  -v j1="${best[csv_j1]}" -v py="${best[price_csv]}" 'BEGIN {
  speed = pandas / csv; share = (cs / csv) / (js / plain); checking = stored / check
  printf "  --csv against pandas: %.1f x (target at least 10: %s)\n", speed, (speed >= 10 ? "met" : "MISSED")
  printf "  --csv MB/s against plain -j2: %.2f (target at least 0.50: %s)\n", share, (share >= 0.5 ? "met" : "MISSED")
  printf "  --check --csv MB/s against --csv: %.2f (target at least 0.50: %s)\n", checking, (checking >= 0.5 ? "met" : "MISSED")
  printf "  --check --csv memory: %d KiB (target at most 16 MiB: %s)\n", mem, (mem <= 16384 ? "met" : "MISSED")
  pyshare = j1 / py; pyspeed = pandas / py
  printf "  price_csv MB/s against --csv -j1: %.2f (target at least 0.90: %s)\n", pyshare, (pyshare >= 0.9 ? "met" : "MISSED")
  printf "  price_csv against pandas: %.1f x (target at least 20: %s)\n", pyspeed, (pyspeed >= 20 ? "met" : "MISSED")
  exit !(speed >= 10 && share >= 0.5 && checking >= 0.5 && mem <= 16384 && pyshare >= 0.9 && pyspeed >= 20)
}'
rm -f "$work"/*.out
