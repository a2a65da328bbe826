# A throwaway PostgreSQL server for the tests and the benchmark, sourced by
# them: start_server BUILD_DIR installs the extension of BUILD_DIR (as
# root), creates a cluster in a temporary folder as the postgres user and
# starts it on a Unix socket there (no TCP port); it is stopped and removed
# when the script exits, whatever the exit. psql_db DB ARGS... runs psql on it.
pg_config=""
bindir=""
work=""

start_server() {
  # Not as root: exit 77, which the test counts as skipped.
  [ "$(id -u)" = 0 ] || { echo "skipped: run as root, as this installs the extension and runs the server as postgres"; exit 77; }
  pg_config=$(sed -n 's/^TARIFF_PG_CONFIG:FILEPATH=//p' "$1/CMakeCache.txt")
  [ -n "$pg_config" ] || { echo "$1 was not configured with TARIFF_POSTGRESQL=ON"; exit 1; }
  bindir=$("$pg_config" --bindir)
  cmake --install "$1" --component postgresql --prefix /usr >/dev/null
  work=$(mktemp -d)
  chmod 755 "$work"
  trap stop_server EXIT
  chown postgres: "$work"
  as_postgres "$bindir/initdb" -D "$work/data" -U postgres -A trust --no-sync --no-locale -E UTF8 >/dev/null
  as_postgres "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-k $work -c listen_addresses='' -c fsync=off" start >/dev/null
}

stop_server() {
  as_postgres "$bindir/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}

as_postgres() { runuser -u postgres -- "$@"; }

psql_db() {
  local db=$1
  shift
  as_postgres "$bindir/psql" -X -q -h "$work" -d "$db" -v ON_ERROR_STOP=1 "$@"
}
