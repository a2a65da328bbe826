#!/usr/bin/env bash
# The Debian packages of a build configured for /usr (the package preset):
# packed afresh into a scratch folder, then each holds its files, depends on
# what it needs, and works unpacked: the programs (tariff the static musl
# build), the Python package from Debian's Python, and the man pages'
# sections and examples.
# Usage: tests/packaging/debian.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^#define TARIFF_VERSION_STRING "\(.*\)"$/\1/p' "$here/../../lib/include/tariff.h")
arch=$(dpkg --print-architecture)
multiarch=$(gcc -print-multiarch)
root=$work/root

check_package() { # name, then the files it must hold
  local deb=$work/debs/$1_${version}_$arch.deb contents f
  shift
  contents=$(dpkg-deb -c "$deb")
  for f in "$@"; do
    grep -qE " \.${f//./\\.}( -> .*)?\$" <<<"$contents" || { echo "missing from $(basename "$deb"): $f"; echo "$contents"; exit 1; }
  done
  dpkg-deb -x "$deb" "$root"
  echo "$(basename "$deb"): ok"
}
check_package tariff /usr/bin/tariff /usr/bin/tariff-batch /usr/share/man/man1/tariff.1.gz \
  /usr/share/man/man1/tariff-batch.1.gz /usr/share/doc/tariff/copyright
check_package libtariff1 "/usr/lib/$multiarch/libtariff.so.1" "/usr/lib/$multiarch/libtariff.so.$version" \
  /usr/share/doc/libtariff1/copyright
check_package libtariff-dev /usr/include/tariff.h "/usr/lib/$multiarch/libtariff.a" "/usr/lib/$multiarch/libtariff.so" \
  "/usr/lib/$multiarch/pkgconfig/tariff.pc" "/usr/lib/$multiarch/cmake/tariff/tariff-config.cmake" \
  "/usr/lib/$multiarch/cmake/tariff/tariff-config-version.cmake" /usr/share/man/man3/tariff.3.gz \
  /usr/share/man/man3/tariff_price.3.gz /usr/share/man/man3/tariff_ties_named.3.gz /usr/share/doc/libtariff-dev/copyright
check_package python3-tariff /usr/lib/python3/dist-packages/tariff/__init__.py \
  /usr/lib/python3/dist-packages/tariff/dask.py /usr/lib/python3/dist-packages/tariff/pandas.py \
  /usr/lib/python3/dist-packages/tariff/py.typed \
  /usr/lib/python3/dist-packages/tariff/_tariff.pyi /usr/share/doc/python3-tariff/copyright
dpkg-deb -c "$work/debs/python3-tariff_${version}_$arch.deb" | grep -E '/tariff/_tariff\.cpython-[0-9]+-.*\.so$' >/dev/null ||
  { echo "python3-tariff holds no compiled module"; exit 1; }
check_package postgresql-15-tariff /usr/lib/postgresql/15/lib/tariff.so \
  /usr/share/postgresql/15/extension/tariff.control /usr/share/postgresql/15/extension/tariff--1.0.sql \
  /usr/share/postgresql/15/extension/tariff--1.0--1.1.sql \
  /usr/share/doc/postgresql-15-tariff/copyright

# Each package's docs, as Debian policy asks: NEWS as changelog.gz, the
# README, and the page of its interface where it has one.
for package in tariff:programs.md libtariff1: libtariff-dev:c-library.md python3-tariff:python.md \
  postgresql-15-tariff:postgresql.md; do
  page=${package#*:}
  package=${package%%:*}
  doc=$root/usr/share/doc/$package
  cmp <(gzip -dc "$doc/changelog.gz") "$here/../../NEWS" || { echo "$package: changelog.gz is not NEWS"; exit 1; }
  cmp "$doc/README.md" "$here/../../README.md" || { echo "$package: no README.md"; exit 1; }
  [ -z "$page" ] || cmp "$doc/docs/$page" "$here/../../docs/$page" || { echo "$package: no docs/$page"; exit 1; }
done

depends() { dpkg-deb -f "$work/debs/$1_${version}_$arch.deb" Depends; }
depends libtariff-dev | grep -qxF "libtariff1 (= $version)" || { echo "libtariff-dev depends on: $(depends libtariff-dev)"; exit 1; }
depends python3-tariff | grep -q 'python3-numpy' || { echo "python3-tariff depends on: $(depends python3-tariff)"; exit 1; }
suggests=$(dpkg-deb -f "$work/debs/python3-tariff_${version}_$arch.deb" Suggests)
for p in python3-pandas python3-dask python3-distributed; do
  grep -qw "$p" <<<"$suggests" || { echo "python3-tariff suggests: $suggests"; exit 1; }
done

# Debian's Python, the package's own directory, and nothing from the build.
got=$(cd / && PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
  'import tariff; print(tariff.format(tariff.price(710600213, 342195348)))')
[ "$got" = 109423861052735488.00 ] || { echo "the packaged Python package priced $got"; exit 1; }
[ "$(printf '10 230' | "$root/usr/bin/tariff")" = 1372.00 ] || { echo "the packaged tariff priced 10 230 wrongly"; exit 1; }
[ "$(printf '10 230\n3 100\n' | "$root/usr/bin/tariff-batch")" = "$(printf '1372.00\n650.00')" ] ||
  { echo "the packaged tariff-batch priced wrongly"; exit 1; }
# The packaged tariff is the musl build: static, and nothing of glibc in it.
if [ "$arch" = amd64 ]; then
  ! readelf -l "$root/usr/bin/tariff" | grep -q INTERP || { echo "the packaged tariff is not static"; exit 1; }
  ! grep -aq glibc "$root/usr/bin/tariff" || { echo "the packaged tariff is the glibc build"; exit 1; }
fi
for page in tariff tariff-batch; do
  man -l "$root/usr/share/man/man1/$page.1.gz" | grep -q '^EXIT STATUS' || { echo "$page(1) has no EXIT STATUS"; exit 1; }
  MANWIDTH=200 man -l "$root/usr/share/man/man1/$page.1.gz" | python3 "$here/../../tools/check_man_examples.py" "$root/usr/bin"
done
man -l "$root/usr/share/man/man3/tariff.3.gz" | grep -q '^RETURN VALUE' || { echo "tariff(3) has no RETURN VALUE"; exit 1; }
(cd "$root/usr/share/man" && man -l man3/tariff_price.3.gz | grep -q '^RETURN VALUE') ||
  { echo "tariff_price(3) does not open tariff(3)"; exit 1; }
echo "packages ok"
