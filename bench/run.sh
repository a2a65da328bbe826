#!/usr/bin/env bash
# Builds the benchmark, Java and WebAssembly presets and runs the benchmarks: start-up against
# a static C baseline and a floor with no C library, the pricing core against x87 long double, peak memory
# on 1 GiB of input, tariff-batch on 10 million jobs against the C loop a
# user would write, the Python package on the same jobs against NumPy, many
# exports across a Dask cluster of one worker and of two, the
# Java library against the inline Java formula, the
# WebAssembly module against JavaScript, and the PostgreSQL extension
# against SQL arithmetic.
# Each prints its target and whether it was met; the script exits 1 when
# any target is missed. ROUNDS=N for the batch rounds.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-2000}
cmake --workflow --preset bench >/dev/null || exit 1
b=build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '10 230' >"$work/job"
missed=()

echo "== start-up"
# The released tariff is the one built with musl.
tariff=$b/oneshot/musl/oneshot/tariff
$b/bench/tariff_process_bench startup "$runs" "$work/job" $tariff $b/bench/tariff_baseline $b/bench/tariff_floor ||
  missed+=(start-up)

echo "== core"
$b/bench/tariff_core_bench --benchmark_min_time=1 --benchmark_color=false >"$work/core" 2>/dev/null ||
  missed+=(core)
tail -n 2 "$work/core"

echo "== memory"
$b/bench/tariff_process_bench memory 512 $tariff || missed+=(memory)

echo "== batch (10 million jobs, file to file)"
bench/batch_bench.sh $b "${ROUNDS:-5}" || missed+=(batch)

echo "== CSV exports (10 million rows, file to file)"
bench/csv_bench.sh $b "${ROUNDS:-3}" || missed+=(csv)

echo "== DuckDB as a peer (the same export, file to file)"
bench/duckdb/bench.sh $b "${ROUNDS:-3}" || missed+=(duckdb)

echo "== Python (10 million jobs, in memory)"
PYTHONPATH=$b/python/package /usr/bin/python3 bench/python_bench.py "${TARIFF_BENCH_DIR:-$b/batch-bench}/jobs-10000000.txt" ||
  missed+=(python)

echo "== Dask (8 exports of 1 million rows, one worker against two)"
PYTHONPATH=$b/python/package /usr/bin/python3 bench/dask_bench.py $b/batch/tariff-batch "${TARIFF_BENCH_DIR:-$b/batch-bench}" "${ROUNDS:-3}" ||
  missed+=(dask)

echo "== Java (10 million jobs, in one JVM)"
{ cmake --preset java >/dev/null && cmake --build --preset java --target tariff_java >/dev/null; } || exit 1
java -Xmx4g -cp build/java/java/tariff.jar bench/JavaBench.java \
  "${TARIFF_BENCH_DIR:-$b/batch-bench}/jobs-10000000.txt" "${ROUNDS:-5}" || missed+=(java)

echo "== WebAssembly in Node (10 million jobs)"
{ cmake --preset wasm >/dev/null && cmake --build --preset wasm >/dev/null; } || exit 1
node bench/js_bench.mjs build/wasm/js/package/index.js || missed+=(webassembly)

echo "== PostgreSQL (10 million rows; as root, on a throwaway server)"
bench/pg_bench.sh $b || missed+=(postgresql)

if [ ${#missed[@]} -gt 0 ]; then
  echo "MISSED: ${missed[*]}"
  exit 1
fi
echo "all targets met"
