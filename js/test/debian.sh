#!/usr/bin/env bash
# The Debian package node-tariff-exact: its files where Debian keeps Node
# modules and docs, then used by name from an empty folder, with no npm
# install:
# - by Debian's own node (bookworm's nodejs, fetched from Debian's archive
#   and unpacked beside the package: it looks in the share/nodejs of its
#   own prefix), by require; an ES module imports it by its path (import
#   resolves a bare name through node_modules folders only);
# - as root, after apt-get install of the file: by this machine's node,
#   which when it is not Debian's (NodeSource, nvm) needs NODE_PATH, as
#   the docs say; the package is removed again afterwards.
# Skipped (77), saying why, where Debian's node cannot be had.
# Usage: js/test/debian.sh NODE_DEB
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
installed=
cleanup() {
  [ -z "$installed" ] || apt-get remove -y -q node-tariff-exact >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

contents=$(dpkg-deb -c "$deb")
for f in package.json index.js index.cjs index.d.ts index.d.cts tariff-wasm.js tariff-wasm.cjs tariff-csv-wasm.js \
  tariff-csv-wasm.cjs; do
  grep -qE " \./usr/share/nodejs/tariff-exact/${f//./\\.}\$" <<<"$contents" || { echo "missing: $f"; echo "$contents"; exit 1; }
done
for f in copyright changelog.gz README.md; do
  grep -qE " \./usr/share/doc/node-tariff-exact/${f//./\\.}\$" <<<"$contents" || { echo "missing doc: $f"; echo "$contents"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Architecture)" = all ] || { echo "node-tariff-exact is not for every architecture"; exit 1; }

want=109423861052735488.00
module=
required() { # NODE [ENV...]: found by require from an empty folder
  local node=$1 got
  shift
  mkdir -p "$work/empty" && cd "$work/empty"
  got=$(env "$@" "$node" -e "console.log(require('tariff-exact').priceText(710600213, 342195348))" 2>&1) || true
  [ "$got" = "$want" ] || { echo "require('tariff-exact') with $node $*: $got"; exit 1; }
}
imported() { # NODE [ENV...]: found by an ES module's import of its path
  local node=$1 got
  shift
  mkdir -p "$work/empty" && cd "$work/empty"
  got=$(env "$@" "$node" --input-type=module \
    -e "import { priceText } from '$module/index.js'; console.log(priceText(710600213, 342195348))" 2>&1) || true
  [ "$got" = "$want" ] || { echo "import from $module/index.js with $node $*: $got"; exit 1; }
}

# Debian's node and its library, unpacked with the package into one root.
# Its built-in modules live in Debian's node-* packages, installed system-wide
# (tools/install_deps.sh installs them).
debian_node=
if (cd "$work" && apt-get download -q nodejs/bookworm libnode108/bookworm >download.log 2>&1) ||
  (cd "$work" && apt-get download -q "nodejs=$(apt-cache madison nodejs | awk '/debian/ { print $3; exit }')" \
    "libnode108=$(apt-cache madison libnode108 | awk '{ print $3; exit }')" >download.log 2>&1); then
  for d in "$work"/*.deb "$deb"; do dpkg-deb -x "$d" "$work/root"; done
  debian_node=$work/root/usr/bin/node
  export LD_LIBRARY_PATH=$work/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
  "$debian_node" --version >/dev/null 2>&1 || { echo "Debian's node does not start:"; "$debian_node" --version || true; exit 1; }
  required "$debian_node"
  module=$work/root/usr/share/nodejs/tariff-exact imported "$debian_node"
  echo "Debian's node $("$debian_node" --version) finds tariff-exact by require, and imports it by its path"
  unset LD_LIBRARY_PATH
fi

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
  installed=yes
  [ -f /usr/share/nodejs/tariff-exact/package.json ] || { echo "apt-get installed no /usr/share/nodejs/tariff-exact"; exit 1; }
  if node -e "process.exit(require('module').globalPaths.includes('/usr/share/nodejs') ? 0 : 1)"; then
    required node
    module=/usr/share/nodejs/tariff-exact imported node
    echo "installed; this machine's node (Debian's) finds it"
  else
    required node NODE_PATH=/usr/share/nodejs
    module=/usr/share/nodejs/tariff-exact imported node
    echo "installed; this machine's node $(node --version) is not Debian's, and finds it by require with NODE_PATH=/usr/share/nodejs"
  fi
elif [ -z "$debian_node" ]; then
  echo "skipped: not root (apt-get install), and Debian's node could not be fetched: $(tail -n 2 "$work/download.log")"
  exit 77
fi
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" || { echo "lintian found errors"; exit 1; }
  echo "lintian: no error"
fi
