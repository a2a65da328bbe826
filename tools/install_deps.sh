#!/usr/bin/env bash
# Installs, as root, the Debian packages that every preset, test and tool
# of this tree needs, those missing only: compilers and cross toolchains,
# Wine (with its 32-bit side, an i386 package), qemu, PostgreSQL,
# WebAssembly's libraries, Chromium, Python's packages, a JDK and JUnit 5.
# Quiet when it works; shows apt's output when it fails.
set -euo pipefail
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
packages=()
for p in cmake ninja-build g++ git clang libclang-rt-dev clang-format clang-tidy libgtest-dev googletest \
  libbenchmark-dev python3 python3-pip python3-venv python3-setuptools python3-wheel valgrind man-db lintian pkgconf binutils g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
  g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-arm-linux-gnueabihf qemu-user python3-dev pybind11-dev \
  python3-numpy python3-pandas python3-pytest python3-dask python3-distributed postgresql-15 \
  postgresql-server-dev-15 musl-dev libc++-dev wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 lld chromium \
  node-acorn node-cjs-module-lexer node-undici libuv1 libc-ares2 libnghttp2-14 libicu72 libbrotli1 \
  openjdk-17-jdk-headless junit5 maven libmaven-compiler-plugin-java libmaven-resources-plugin-java; do
  installed "$p" || packages+=("$p")
done
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  installed wine || packages+=(wine)
  installed wine64 || packages+=(wine64)
  installed wine32:i386 || { dpkg --add-architecture i386 && packages+=(wine32:i386); }
fi
if [ ${#packages[@]} -eq 0 ]; then
  echo "all present"
  exit 0
fi
echo "installing: ${packages[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${packages[@]}"; } \
  >"$log" 2>&1 || { cat "$log"; exit 1; }
