#!/usr/bin/env bash
# The extension's regression tests on a throwaway server (see server.sh):
# pg_regress, then a million charges computed in parallel workers against
# tariff-batch's.
# Usage: postgresql/test.sh BUILD_DIR   (as root; BUILD_DIR configured with TARIFF_POSTGRESQL=ON)
# With TARIFF_PG_RESULTS=FILE, a failing run's output is copied there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
. "$here/server.sh"
start_server "$build"

mkdir "$work/regress"
cp -r "$here/sql" "$here/expected" "$work/regress/"
chown -R postgres: "$work/regress"
pg_regress=$(dirname "$("$pg_config" --pgxs)")/../test/regress/pg_regress
if ! as_postgres "$pg_regress" --bindir="$bindir" --host="$work" --inputdir="$work/regress" \
  --outputdir="$work/regress" --dbname=tariff_regression --no-locale tariff; then
  cat "$work/regress/regression.diffs" 2>/dev/null || true
  [ -z "${TARIFF_PG_RESULTS:-}" ] || cp "$work/regress/results/tariff.out" "$TARIFF_PG_RESULTS"
  exit 1
fi

# The million jobs of the suite, priced by the server and by tariff-batch.
psql_db tariff_regression -c '\copy (SELECT w, d FROM jobs ORDER BY id) TO STDOUT' >"$work/jobs.txt"
psql_db tariff_regression -c "SET parallel_setup_cost = 0" -c "SET parallel_tuple_cost = 0" \
  -c "SET min_parallel_table_scan_size = 0" \
  -c "\\copy (SELECT coalesce(tariff_text(w, d), '') FROM jobs ORDER BY id) TO STDOUT" >"$work/server.txt"
"$build/batch/tariff-batch" "$work/jobs.txt" >"$work/batch.txt"
[ "$(wc -l <"$work/jobs.txt")" = 1000000 ] || { echo "expected a million jobs"; exit 1; }
cmp "$work/server.txt" "$work/batch.txt" || { echo "the server and tariff-batch priced the jobs differently"; exit 1; }
echo "1000000 charges from the server equal tariff-batch's"
