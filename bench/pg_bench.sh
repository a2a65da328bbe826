#!/usr/bin/env bash
# tariff_charge against the same formula in PostgreSQL's own arithmetic
# (double precision, a CASE for the row, then real) on 10 million rows of
# one table, on a throwaway server (postgresql/server.sh): best of 3 of
# each sum, interleaved, and how many charges the SQL arithmetic gets
# wrong. Exits 1 when tariff_charge is slower.
# Usage: bench/pg_bench.sh BUILD_DIR   (as root; BUILD_DIR configured with TARIFF_POSTGRESQL=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
. "$root/postgresql/server.sh"
start_server "$build"
db() { psql_db postgres -At "$@"; }

rows=10000000
db -c "CREATE EXTENSION tariff" -c "SELECT setseed(0.25)" -c "CREATE TABLE jobs AS
  SELECT ((random() * 2147483647)::bigint >> (random() * 31)::int)::int * (CASE WHEN random() < 0.02 THEN -1 ELSE 1 END) AS w,
         CASE WHEN random() < 0.8 THEN (random() * 2100)::int - 50 ELSE (random() * 2147483647)::int END AS d
  FROM generate_series(1, $rows)" -c "VACUUM ANALYZE jobs" >/dev/null

# What a user writes first: the adjustments in bigint, the product in
# double precision, stored as real.
naive="(SELECT CASE WHEN ad < 0 THEN NULL ELSE (aw::float8 * 0.5::float8 * ad::float8 *
  CASE WHEN ad < 250 THEN 1.0::float8 WHEN ad < 500 THEN 0.98::float8 WHEN ad < 1000 THEN 0.95::float8
       WHEN ad < 2000 THEN 0.92::float8 ELSE 0.90::float8 END)::real END
  FROM (SELECT w::bigint + CASE WHEN w % 10 <> 0 THEN 10 ELSE 0 END AS aw,
               d::bigint + CASE WHEN d % 50 <> 0 THEN 50 ELSE 0 END AS ad) AS adjusted)"

milliseconds() { # the query's time as psql's \timing reports it
  db -c '\timing on' -c "$1" | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p'
}
best_tariff=999999999
best_sql=999999999
for round in 1 2 3; do
  t=$(milliseconds "SELECT sum(tariff_charge(w, d)) FROM jobs")
  best_tariff=$(awk -v a="$t" -v b="$best_tariff" 'BEGIN { print (a < b ? a : b) }')
  t=$(milliseconds "SELECT sum($naive) FROM jobs")
  best_sql=$(awk -v a="$t" -v b="$best_sql" 'BEGIN { print (a < b ? a : b) }')
done
wrong=$(db -c "SELECT count(*) FROM jobs WHERE tariff_charge(w, d) IS DISTINCT FROM $naive")
workers=$(db -c "SHOW max_parallel_workers_per_gather")
awk -v n=$rows -v t="$best_tariff" -v s="$best_sql" -v wrong="$wrong" -v workers="$workers" 'BEGIN {
  printf "%d rows, best of 3, up to %d parallel workers per query:\n", n, workers
  printf "  SELECT sum(tariff_charge(w, d))        %8.0f ms\n", t
  printf "  the formula in double precision        %8.0f ms, %d charges wrong (%.2f%%)\n", s, wrong, 100 * wrong / n
  met = t <= s
  printf "  tariff_charge / SQL arithmetic: %.2f (target at most 1.00: %s)\n", t / s, (met ? "met" : "MISSED")
  exit !met
}'
