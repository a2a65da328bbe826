#!/usr/bin/env bash
# Every example of the README and docs/ run as written (tools/doctest.py),
# against the artefacts as a user has them: the Debian packages of a build
# for /usr, unpacked; the PostgreSQL extension on a throwaway server (as
# root); the npm package and its tarball of the wasm preset, when built.
# Usage: tests/docs/run.sh BUILD_DIR   (a build of the package preset)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
unpacked=$(mktemp -d)
home=$(mktemp -d)
cleanup() { rm -rf "$unpacked" "$home"; }
trap cleanup EXIT
cpack --config "$build/CPackConfig.cmake" -B "$unpacked/debs" >"$unpacked/cpack.log" 2>&1 || { cat "$unpacked/cpack.log"; exit 1; }
for deb in "$unpacked"/debs/*.deb; do dpkg-deb -x "$deb" "$unpacked/root"; done
root=$unpacked/root

export TARIFF_ROOT=$root TARIFF_PREFIX=$root/usr TARIFF_BUILD=$build TARIFF_SOURCE=$source_dir HOME=$home
export PATH=$root/usr/bin:$PATH
export PYTHONPATH=$root/usr/lib/python3/dist-packages
export PKG_CONFIG_PATH=$(dirname "$(find "$root" -name tariff.pc)")
npm=$source_dir/build/wasm/js/package
[ -f "$npm/index.js" ] && export TARIFF_NPM_PACKAGE=$npm
for tarball in "$source_dir"/build/wasm/js/tariff-exact-*.tgz; do
  [ -f "$tarball" ] && export TARIFF_NPM_TARBALL=$tarball
done

if [ "$(id -u)" = 0 ]; then
  . "$source_dir/postgresql/server.sh"
  start_server "$build"
  trap 'stop_server; cleanup' EXIT
  export TARIFF_PSQL="runuser -u postgres -- $bindir/psql -X -h $work"
fi
cd "$unpacked"
python3 "$source_dir/tools/doctest.py" "$source_dir/README.md" "$source_dir"/docs/*.md
