#!/usr/bin/env bash
# lintian on every Debian package of a build for /usr (the package preset),
# packed afresh: no error, and every warning shown. Skipped where lintian
# is not installed (apt-get install lintian; tools/install_deps.sh does).
# Usage: tests/packaging/lintian.sh BUILD_DIR
set -euo pipefail
command -v lintian >/dev/null || { echo "skipped: lintian is not installed (apt-get install -y lintian)"; exit 77; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/debs/*.deb)
[ -e "${debs[0]}" ] || { echo "cpack made no package"; exit 1; }
status=0
for deb in "${debs[@]}"; do
  # lintian as root warns of it; its result is the same.
  if lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
    echo "$(basename "$deb"): no error"
  else
    echo "$(basename "$deb"): lintian found errors"
    status=1
  fi
  sed 's/^/  /' "$work/lintian.txt"
done
exit $status
