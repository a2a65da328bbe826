#!/bin/sh
# The Debian package node-tariff-exact: the npm package's folder as Debian
# installs Node modules, /usr/share/nodejs/tariff-exact, where Debian's
# node looks from any folder; its docs under /usr/share/doc as Debian
# policy asks (copyright, NEWS as changelog.gz, the package's README).
# Usage: js/tools/debian.sh PACKAGE_DIR SOURCE_DIR VERSION MAINTAINER OUT.deb
set -eu
package=$1 source=$2 version=$3 maintainer=$4 out=$5
stage=$out.d
rm -rf "$stage"
module=$stage/usr/share/nodejs/tariff-exact
doc=$stage/usr/share/doc/node-tariff-exact
mkdir -p "$module" "$doc" "$stage/DEBIAN"
# What npm pack puts in the tarball ("files" of package.json), no more.
for f in $(node -e 'const p = require(process.argv[1]); console.log(["package.json", ...p.files].join(" "))' "$package/package.json"); do
  cp "$package/$f" "$module/$f"
done
rm "$module/LICENSE" "$module/README.md"  # in the doc folder, as Debian keeps them
cp "$source/LICENSE" "$doc/copyright"
cp "$source/js/README.md" "$doc/README.md"
gzip -9 -n -c "$source/NEWS" >"$doc/changelog.gz"
chmod -R u=rwX,go=rX "$stage"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: node-tariff-exact
Version: $version
Architecture: all
Multi-Arch: foreign
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: nodejs
Section: javascript
Priority: optional
Description: exact tariff charges for Node.js (WebAssembly)
 The npm package tariff-exact: the charges and texts of the tariff
 program, digit for digit, computed with integers by the tariff's library
 compiled to WebAssembly, and CSV exports priced or reconciled as streams.
 Debian's node finds it from any folder by require("tariff-exact"); an ES
 module imports it from /usr/share/nodejs/tariff-exact/index.js.
CONTROL
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
rm -rf "$stage"
