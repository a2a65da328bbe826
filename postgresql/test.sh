#!/usr/bin/env bash
# The extension's regression tests on a throwaway server: installs the
# extension of BUILD_DIR into the PostgreSQL that pg_config names (as root),
# creates a cluster in a temporary folder as the postgres user, starts it on
# a Unix socket there (no TCP port), runs pg_regress, compares a million
# charges computed in parallel workers with tariff-batch's, and stops and
# removes the cluster, also when a step fails.
# Usage: postgresql/test.sh BUILD_DIR   (BUILD_DIR configured with TARIFF_POSTGRESQL=ON)
# With TARIFF_PG_RESULTS=FILE, a failing run's output is copied there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
[ "$(id -u)" = 0 ] || { echo "$0: run as root: it installs the extension and runs the server as postgres"; exit 1; }
pg_config=$(sed -n 's/^TARIFF_PG_CONFIG:FILEPATH=//p' "$build/CMakeCache.txt")
bindir=$("$pg_config" --bindir)
pg_regress=$(dirname "$("$pg_config" --pgxs)")/../test/regress/pg_regress

cmake --install "$build" --component postgresql --prefix /usr >/dev/null

work=$(mktemp -d)
chmod 755 "$work"
as_postgres() { runuser -u postgres -- "$@"; }
stop() {
  as_postgres "$bindir/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
cp -r "$here/sql" "$here/expected" "$work/"
mkdir "$work/out"
chown -R postgres: "$work"
as_postgres "$bindir/initdb" -D "$work/data" -U postgres -A trust --no-sync --no-locale -E UTF8 >/dev/null
as_postgres "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-k $work -c listen_addresses='' -c fsync=off" start >/dev/null

if ! as_postgres "$pg_regress" --bindir="$bindir" --host="$work" --inputdir="$work" --outputdir="$work/out" \
  --dbname=tariff_regression --no-locale tariff; then
  cat "$work/out/regression.diffs" 2>/dev/null || true
  # TARIFF_PG_RESULTS=FILE keeps what the server wrote, to review it.
  [ -z "${TARIFF_PG_RESULTS:-}" ] || cp "$work/out/results/tariff.out" "$TARIFF_PG_RESULTS"
  exit 1
fi

# The million jobs of the test, priced by the server and by tariff-batch.
psql() { as_postgres "$bindir/psql" -X -q -h "$work" -d tariff_regression -v ON_ERROR_STOP=1 "$@"; }
psql -c '\copy (SELECT w, d FROM jobs ORDER BY id) TO STDOUT' >"$work/jobs.txt"
psql -c "SET parallel_setup_cost = 0" -c "SET parallel_tuple_cost = 0" -c "SET min_parallel_table_scan_size = 0" \
  -c "\\copy (SELECT coalesce(tariff_text(w, d), '') FROM jobs ORDER BY id) TO STDOUT" >"$work/server.txt"
"$build/batch/tariff-batch" "$work/jobs.txt" >"$work/batch.txt"
[ "$(wc -l <"$work/jobs.txt")" = 1000000 ] || { echo "expected a million jobs"; exit 1; }
cmp "$work/server.txt" "$work/batch.txt" || { echo "the server and tariff-batch priced the jobs differently"; exit 1; }
echo "1000000 charges from the server equal tariff-batch's"
