#!/usr/bin/env bash
# A C project that embeds a copy of the tree with add_subdirectory, static
# and shared: it gets the library alone (no programs, tests, man pages or
# package of ours), installs nothing of ours, and prices the sample.
# Usage: tests/consumer/embed.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tariff"
# The tracked files, as a user's copy holds them; no build trees.
git -C "$source" ls-files -z --cached --others --exclude-standard | (cd "$source" && xargs -0 cp --parents -t "$work/tariff")
for shared in OFF ON; do
  build=$work/build-$shared
  cmake -S "$source/tests/consumer" -B "$build" -G Ninja -DTARIFF_SOURCE_DIR="$work/tariff" \
    -DBUILD_SHARED_LIBS=$shared >"$work/log" 2>&1 && cmake --build "$build" >>"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  got=$("$build/consumer")
  [ "$got" = 1372.00 ] || { echo "the consumer (BUILD_SHARED_LIBS=$shared) printed $got"; exit 1; }
  extra=$(cmake --build "$build" --target help | grep -E '^[^/]*(tariff|package)[^/]*: ' |
    grep -vE '^(tariff_core|tariff_static|tariff_shared|libtariff\.a|libtariff\.so): ' || true)
  [ -z "$extra" ] || { echo "the embedding project got more than the library:"; echo "$extra"; exit 1; }
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  [ ! -e "$work/prefix" ] || { echo "the embedding project installs files of ours:"; find "$work/prefix"; exit 1; }
  echo "embedded with BUILD_SHARED_LIBS=$shared: ok"
done
