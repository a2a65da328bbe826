#!/usr/bin/env bash
# DuckDB as a peer of tariff-batch --csv -j2, file to file on the
# 10-million-row export (bench/gen_export.py): DuckDB's COPY with the
# tariff in SQL (copy.mjs, timed inside Node, its start-up not counted),
# installed here from npm (npm ci) when missing. Its wrong charges
# against tariff-batch's are counted and shown, and its peak memory.
# Interleaved rounds, the best of each. Target: tariff-batch --csv -j2 at
# least 8 times faster. Exits 1 when it is missed.
# Usage: bench/duckdb/bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
b=$(cd "$1" && pwd)
rounds=${2:-3}
rows=${TARIFF_BENCH_ROWS:-10000000}
work=${TARIFF_BENCH_DIR:-$b/batch-bench}
mkdir -p "$work"
export_csv=$work/export-$rows.csv
[ -s "$export_csv" ] || python3 "$here/../gen_export.py" $rows >"$export_csv"
[ -d "$here/node_modules/@duckdb/node-api" ] || npm ci --prefix "$here" --no-audit --no-fund >/dev/null
size=$(stat -c %s "$export_csv")
best_batch= best_duckdb=
for ((r = 1; r <= rounds; r++)); do
  rm -f "$work/csv-j2.out"
  sync
  start=$(date +%s%N)
  "$b/batch/tariff-batch" --csv -j2 "$export_csv" >"$work/csv-j2.out"
  t=$((($(date +%s%N) - start) / 1000))
  [ -z "$best_batch" ] || [ "$t" -lt "$best_batch" ] || t=$best_batch
  best_batch=$t
  rm -f "$work/duckdb.out"
  sync
  t=$(node "$here/copy.mjs" "$export_csv" "$work/duckdb.out")
  [ -z "$best_duckdb" ] || [ "$t" -lt "$best_duckdb" ] || t=$best_duckdb
  best_duckdb=$t
done
memory=$( { /usr/bin/time -f %M node "$here/copy.mjs" "$export_csv" "$work/duckdb.out" >/dev/null; } 2>&1 | tail -n 1)
# DuckDB rewrites quoting and line ends: its records are compared by field.
wrong=$(python3 - "$work/csv-j2.out" "$work/duckdb.out" <<'PY'
import csv, sys
a = [r[-1] for r in csv.reader(open(sys.argv[1], newline=""))]
b = [r[-1] for r in csv.reader(open(sys.argv[2], newline=""))]
if len(a) != len(b):
    sys.exit(f"DuckDB wrote {len(b)} records, not {len(a)}")
print(sum(x != y for x, y in zip(a[1:], b[1:])))
PY
)
ratio=$(awk -v a="$best_duckdb" -v b="$best_batch" 'BEGIN { printf "%.1f", a / b }')
echo "$rows rows, $((size / 1000000)) MB of CSV; best of $rounds interleaved rounds, on $(nproc) cores:"
awk -v t="$best_batch" -v s="$size" 'BEGIN { printf "  %-44s %8.3f s %6.0f MB/s\n", "tariff-batch --csv -j2", t / 1e6, s / t }'
awk -v t="$best_duckdb" -v s="$size" 'BEGIN { printf "  %-44s %8.3f s %6.0f MB/s\n", "DuckDB COPY, the tariff in SQL", t / 1e6, s / t }'
echo "    DuckDB: $wrong of $rows charges wrong, peak memory $((memory / 1024)) MiB"
if awk -v r="$ratio" 'BEGIN { exit !(r >= 8) }'; then
  echo "  tariff-batch --csv -j2 ${ratio}x DuckDB (target: at least 8x): met"
else
  echo "  tariff-batch --csv -j2 ${ratio}x DuckDB (target: at least 8x): MISSED"
  exit 1
fi
