#!/usr/bin/env bash
# The lint: clang-format over every C and C++ file, no stray empty file,
# and clang-tidy over the sources with the compilation databases of the dev, fuzz and bench builds
# (configured here if they are not yet).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.hpp' '*.c' '*.h' | xargs clang-format --dry-run -Werror
# No stray empty file (a shell's `> name` typo) is tracked. Empty on
# purpose: PEP 561's marker and a fuzzer's seed.
empty=$(git ls-files -z -- . ':(exclude)*/py.typed' ':(exclude)tests/fuzz/*corpus/*' |
  xargs -0 -I{} sh -c '[ -f "{}" ] && [ ! -s "{}" ] && echo "{}"' || true)
if [ -n "$empty" ]; then
  echo "empty files tracked: $empty"
  exit 1
fi
for preset in dev fuzz bench; do
  [ -f "build/$preset/compile_commands.json" ] || cmake --preset $preset >/dev/null
done
tidy() { xargs -P 2 -n 1 clang-tidy -p "$1" --quiet; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! {
  git ls-files 'src/*.cpp' 'lib/*.cpp' 'engine/*.cpp' 'oneshot/*.cpp' 'batch/*.cpp' 'python/*.cpp' 'tests/*.cpp' \
    ':(exclude)tests/fuzz/*' ':(exclude)tests/consumer/*' | tidy build/dev &&
    git ls-files 'tests/fuzz/*.cpp' | tidy build/fuzz &&
    git ls-files 'bench/*.cpp' | tidy build/bench
} >"$log" 2>&1; then
  grep -v 'warnings generated' "$log"
  echo "clang-tidy found problems"
  exit 1
fi
echo "lint ok"
