#!/usr/bin/env bash
# Installs a build of libtariff (configured with BUILD_SHARED_LIBS=ON) to a
# prefix, moves the prefix elsewhere, and prices jobs.txt with outside
# programs built against it: C through pkg-config (shared and static), C++
# through find_package (shared and static), Python through ctypes, and the
# README's example. Also checks the symbols the shared library exports.
# Usage: tests/installed/check.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix" # nothing may depend on where it was installed
prefix=$work/prefix
pc=$(find "$prefix" -name tariff.pc)
libdir=$(dirname "$(dirname "$pc")")
export PKG_CONFIG_PATH=$(dirname "$pc")

same() { # name, then the command that prices the jobs
  local name=$1
  shift
  if ! "$@" <"$here/jobs.txt" | cmp -s - "$here/expected.txt"; then
    echo "$name priced the jobs wrongly:"
    "$@" <"$here/jobs.txt" | diff "$here/expected.txt" - || true
    exit 1
  fi
  echo "$name: ok"
}

symbols=$(nm -D --defined-only "$libdir/libtariff.so.1" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ')
want="tariff_format@@TARIFF_1 tariff_format_ties@@TARIFF_1.1 tariff_price@@TARIFF_1 tariff_price_many@@TARIFF_1 tariff_ties_named@@TARIFF_1.2 tariff_version@@TARIFF_1 "
[ "$symbols" = "$want" ] || { echo "libtariff.so.1 exports: $symbols"; echo "expected: $want"; exit 1; }
[ "$(objdump -p "$libdir/libtariff.so.1" | awk '$1 == "SONAME" { print $2 }')" = libtariff.so.1 ]
echo "exported symbols and SONAME: ok"

cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/price-c" "$here/price.c" \
  $(pkg-config --cflags --libs tariff) -Wl,-rpath,"$(pkg-config --variable=libdir tariff)"
same "C through pkg-config, shared" "$work/price-c"
cc -std=c99 -Wall -Werror -o "$work/price-c-static" "$here/price.c" $(pkg-config --cflags tariff) \
  "$(pkg-config --variable=libdir tariff)/libtariff.a"
same "C, static library" "$work/price-c-static"

for kind in shared static; do
  use_static=$([ $kind = static ] && echo ON || echo OFF)
  cmake -S "$here" -B "$work/cxx-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTARIFF_USE_STATIC_LIBS=$use_static >/dev/null
  cmake --build "$work/cxx-$kind" >/dev/null
  if [ $kind = static ] && ldd "$work/cxx-$kind/price" | grep -q libtariff; then
    echo "find_package with TARIFF_USE_STATIC_LIBS linked the shared library"
    exit 1
  fi
  same "C++ through find_package, $kind" "$work/cxx-$kind/price"
done

same "Python through ctypes" python3 "$here/price.py" "$libdir/libtariff.so.1"

# The Python package, where cmake --install put it, from Debian's Python.
module=$(find "$prefix" -name '_tariff.cpython-*.so')
[ -n "$module" ] || { echo "no Python package installed"; exit 1; }
same "Python package tariff, installed" env PYTHONPATH="$(dirname "$(dirname "$module")")" /usr/bin/python3 -c '
import sys, numpy as np, tariff
w, d = np.loadtxt(sys.stdin, dtype=np.int64, ndmin=2).T
charges = tariff.price_array(w, d)
print("\n".join(np.where(np.isnan(charges), "", tariff.format_array(charges))))'


# The README's example, as written.
sed -n '/^## The C library/,/^## /p' "$here/../../README.md" | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' >"$work/example.c"
[ -s "$work/example.c" ] || { echo "no C example in the README"; exit 1; }
cc -o "$work/example" "$work/example.c" $(pkg-config --cflags --libs tariff) -Wl,-rpath,"$libdir"
[ "$("$work/example")" = 1372.00 ] || { echo "the README's example did not print 1372.00"; exit 1; }
echo "README example: ok"
