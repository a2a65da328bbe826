#!/usr/bin/env bash
# Builds the benchmark, Java and WebAssembly presets and runs the benchmarks: start-up against
# a static C baseline and a floor with no C library, the pricing core against x87 long double, peak memory
# on 1 GiB of input, tariff-batch on 10 million jobs against the C loop a
# user would write, CSV exports of 10 million rows (DuckDB as a peer), the
# Python package on the same jobs against NumPy, many exports across a Dask
# cluster of one worker and of two, the
# Java library against the inline Java formula, the
# WebAssembly module against JavaScript, the package's priceCsv on the
# export against tariff-batch and Papa Parse, the page's memory while it
# prices that export in Chromium, and the PostgreSQL extension against SQL
# arithmetic.
# Each prints its target and whether it was met; the script exits 1 when
# any target is missed. ROUNDS=N for the batch rounds.
# Usage: bench/run.sh [NAME...]   only the benchmarks named, of: start-up
# core memory batch csv duckdb python dask java webassembly webassembly-csv page postgresql
set -uo pipefail
cd "$(dirname "$0")/.."
names=" start-up core memory batch csv duckdb python dask java webassembly webassembly-csv page postgresql "
for name in "$@"; do
  [[ $names == *" $name "* ]] || { echo "no benchmark $name; the names are:$names"; exit 2; }
done
selected=" $* "
want() { [ "$selected" = "  " ] || [[ $selected == *" $1 "* ]]; }
runs=${RUNS:-2000}
cmake --workflow --preset bench >/dev/null || exit 1
b=build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '10 230' >"$work/job"
missed=()
# The jobs the batch, Python and Java benchmarks read, whichever runs first.
data=${TARIFF_BENCH_DIR:-$b/batch-bench}
mkdir -p "$data"
if want batch || want python || want java; then
  [ -s "$data/jobs-10000000.txt" ] || python3 bench/gen_jobs.py 10000000 >"$data/jobs-10000000.txt"
fi

# The released tariff is the one built with musl.
tariff=$b/oneshot/musl/oneshot/tariff
if want start-up; then
  echo "== start-up"
  $b/bench/tariff_process_bench startup "$runs" "$work/job" $tariff $b/bench/tariff_baseline $b/bench/tariff_floor ||
    missed+=(start-up)
fi

if want core; then
  echo "== core"
  $b/bench/tariff_core_bench --benchmark_min_time=1 --benchmark_color=false >"$work/core" 2>/dev/null ||
    missed+=(core)
  tail -n 2 "$work/core"
fi

if want memory; then
  echo "== memory"
  $b/bench/tariff_process_bench memory 512 $tariff || missed+=(memory)
fi

if want batch; then
  echo "== batch (10 million jobs, file to file)"
  bench/batch_bench.sh $b "${ROUNDS:-5}" || missed+=(batch)
fi

if want csv; then
  echo "== CSV exports (10 million rows, file to file)"
  bench/csv_bench.sh $b "${ROUNDS:-3}" || missed+=(csv)
fi

if want duckdb; then
  echo "== DuckDB as a peer (the same export, file to file)"
  bench/duckdb/bench.sh $b "${ROUNDS:-3}" || missed+=(duckdb)
fi

if want python; then
  echo "== Python (10 million jobs, in memory)"
  PYTHONPATH=$b/python/package /usr/bin/python3 bench/python_bench.py "$data/jobs-10000000.txt" ||
    missed+=(python)
fi

if want dask; then
  echo "== Dask (8 exports of 1 million rows, one worker against two)"
  PYTHONPATH=$b/python/package /usr/bin/python3 bench/dask_bench.py $b/batch/tariff-batch "$data" "${ROUNDS:-5}" ||
    missed+=(dask)
fi

if want java; then
  echo "== Java (10 million jobs, in one JVM)"
  { cmake --preset java >/dev/null && cmake --build --preset java --target tariff_java >/dev/null; } || exit 1
  java -Xmx4g -cp build/java/java/tariff.jar bench/JavaBench.java \
    "$data/jobs-10000000.txt" "${ROUNDS:-5}" || missed+=(java)
fi

if want webassembly || want webassembly-csv || want page; then
  { cmake --preset wasm >/dev/null && cmake --build --preset wasm >/dev/null; } || exit 1
fi
if want webassembly; then
  echo "== WebAssembly in Node (10 million jobs)"
  node bench/js_bench.mjs build/wasm/js/package/index.js || missed+=(webassembly)
fi

if want webassembly-csv; then
  echo "== WebAssembly CSV streams in Node (10 million rows, file to file)"
  # Papa Parse, the peer, from the npm registry by the lockfile.
  [ -d bench/node_modules/papaparse ] || (cd bench && npm ci --no-audit --no-fund >/dev/null) || exit 1
  node bench/js_csv_bench.mjs build/wasm/js/package/index.js $b/batch/tariff-batch "$data" "${ROUNDS:-3}" ||
    missed+=(webassembly-csv)
fi

if want page; then
  echo "== the page's memory in Chromium (10 million rows)"
  # playwright-core, which drives Debian's Chromium, by web/'s lockfile.
  [ -d web/node_modules/playwright-core ] ||
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null) || exit 1
  node bench/page_memory.mjs build/wasm/web $b/batch/tariff-batch "$data" || missed+=(page)
fi

if want postgresql; then
  echo "== PostgreSQL (10 million rows; as root, on a throwaway server)"
  bench/pg_bench.sh $b || missed+=(postgresql)
fi

if [ ${#missed[@]} -gt 0 ]; then
  echo "MISSED: ${missed[*]}"
  exit 1
fi
echo "all targets met"
