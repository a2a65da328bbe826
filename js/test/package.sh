#!/usr/bin/env bash
# The npm tarball as a user gets it: it holds exactly the package's files,
# and installed from the tarball alone into an empty folder, offline, the
# package is found by name by import and by require (no top-level await on
# the CommonJS path), with the same charges.
# Usage: js/test/package.sh TARBALL
set -euo pipefail
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$(tar tzf "$tarball" | sort | tr '\n' ' ')
want="package/LICENSE package/README.md package/index.cjs package/index.d.cts package/index.d.ts package/index.js "
want+="package/package.json package/tariff-csv-wasm.cjs package/tariff-csv-wasm.js package/tariff-wasm.cjs package/tariff-wasm.js "
[ "$files" = "$want" ] || { echo "the npm package holds: $files"; echo "expected: $want"; exit 1; }
mkdir "$work/user"
cd "$work/user"
npm install --offline --no-audit --no-fund --no-save "$tarball" >/dev/null
want=109423861052735488.00
got=$(node --input-type=module -e "import { priceText } from 'tariff-exact'; console.log(priceText(710600213, 342195348))")
[ "$got" = "$want" ] || { echo "import: the installed package priced 710600213 342195348 as $got"; exit 1; }
got=$(node --input-type=commonjs -e "const { priceText } = require('tariff-exact'); console.log(priceText(710600213, 342195348))")
[ "$got" = "$want" ] || { echo "require: the installed package priced 710600213 342195348 as $got"; exit 1; }
# A .cjs file's require, and the ES module's named exports from CommonJS.
printf '%s\n' "const t = require('tariff-exact');" \
  "if (typeof t.version !== 'string' || t.priceText(8197, 306, { ties: 'away' }) !== '1431629.13') process.exit(1);" >main.cjs
node main.cjs || { echo "require from a .cjs file failed"; exit 1; }
# The CSV stream, whose engine is a module of its own, from both entries.
csv='const s = new Blob(["w,d\n8197,306\n"]).stream().pipeThrough(t.priceCsv({ ties: "away" }));
new Response(s).text().then((text) => { if (text !== "w,d,charge\n8197,306,1431629.13\n") { console.log(text); process.exit(1); } });'
node --input-type=module -e "import * as t from 'tariff-exact'; $csv" || { echo "import: priceCsv failed"; exit 1; }
node --input-type=commonjs -e "const t = require('tariff-exact'); $csv" || { echo "require: priceCsv failed"; exit 1; }
echo "npm package ok: $(basename "$tarball"), by import and by require"
