#!/usr/bin/env bash
# The trusted extension: on a throwaway server (see server.sh), a role that
# owns its database and is no superuser creates the extension, prices with
# it, and updates an install of 1.0; a role that may not create objects in
# the database is refused.
# Usage: postgresql/trusted.sh BUILD_DIR   (as root; BUILD_DIR configured with TARIFF_POSTGRESQL=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/server.sh"
start_server "$1"

psql_db postgres -c "CREATE ROLE shop LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE" \
  -c "CREATE ROLE clerk LOGIN NOSUPERUSER" -c "CREATE DATABASE shop OWNER shop" -c "CREATE DATABASE old OWNER shop" \
  -c "CREATE DATABASE other OWNER shop"
as_shop() { local db=$1; shift; as_postgres "$bindir/psql" -X -q -At -h "$work" -U shop -d "$db" -v ON_ERROR_STOP=1 "$@"; }

got=$(as_shop shop -c "SELECT rolsuper FROM pg_roles WHERE rolname = current_user" -c "CREATE EXTENSION tariff" \
  -c "SELECT extowner::regrole, extversion FROM pg_extension WHERE extname = 'tariff'" \
  -c "CREATE TABLE jobs (w int, d int)" -c "INSERT INTO jobs VALUES (10, 230)" \
  -c "SELECT tariff_text(w, d), tariff_format(tariff_charge(w, d), 'away') FROM jobs")
want=$(printf 'f\nshop|1.1\n1372.00|1372.00')
[ "$got" = "$want" ] || { printf 'the database owner got:\n%s\nnot:\n%s\n' "$got" "$want"; exit 1; }

# Both install scripts run for the owner: 1.0, then the update to 1.1.
got=$(as_shop old -c "CREATE EXTENSION tariff VERSION '1.0'" -c "ALTER EXTENSION tariff UPDATE" \
  -c "SELECT extversion FROM pg_extension WHERE extname = 'tariff'" -c "SELECT tariff_text(8197::smallint, 306)")
[ "$got" = "$(printf '1.1\n1431629.12')" ] || { printf 'the update as the owner gave:\n%s\n' "$got"; exit 1; }

# Trusted lets only a role that may create objects in the database do so:
# clerk, who owns nothing, is refused.
if out=$(as_postgres "$bindir/psql" -X -q -h "$work" -U clerk -d other -v ON_ERROR_STOP=1 -c "CREATE EXTENSION tariff" 2>&1); then
  echo "a role without CREATE on the database created the extension"; exit 1
fi
grep -q "permission denied to create extension" <<<"$out" || { echo "clerk was refused with: $out"; exit 1; }
echo "a database owner without superuser rights creates, uses and updates the extension"
