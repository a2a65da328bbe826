#!/usr/bin/env bash
# The npm package as a user gets it: npm pack holds exactly its files, and
# installed from the tarball alone, offline, it is imported by name.
# Usage: js/test/package.sh PACKAGE_DIR
set -euo pipefail
package=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$package" && npm pack --pack-destination "$work" >/dev/null 2>&1)
tarball=$(ls "$work"/tariff-exact-*.tgz)
files=$(tar tzf "$tarball" | sort | tr '\n' ' ')
want="package/LICENSE package/index.d.ts package/index.js package/package.json package/tariff-wasm.js "
[ "$files" = "$want" ] || { echo "the npm package holds: $files"; echo "expected: $want"; exit 1; }
mkdir "$work/user"
cd "$work/user"
npm init -y >/dev/null
npm install --offline --no-audit --no-fund "$tarball" >/dev/null
got=$(node --input-type=module -e "import { priceText } from 'tariff-exact'; console.log(priceText(710600213, 342195348))")
[ "$got" = 109423861052735488.00 ] || { echo "the installed package priced 710600213 342195348 as $got"; exit 1; }
echo "npm package ok: $(basename "$tarball")"
