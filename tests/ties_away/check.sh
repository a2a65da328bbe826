#!/usr/bin/env bash
# tariff configured with -DTARIFF_TIES=away writes exact two-decimal ties
# away from zero, and everything else as the default build does.
# Usage: tests/ties_away/check.sh SOURCE_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$1" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTARIFF_TIES=away >"$work/log" 2>&1 &&
  cmake --build "$work/build" --target tariff >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
for job in '8197 306:1431629.13' '-8993 321:-1633019.63' '10 230:1372.00' '0 100:0.00'; do
  got=$(printf '%s' "${job%%:*}" | "$work/build/oneshot/tariff")
  [ "$got" = "${job#*:}" ] || { echo "tariff -DTARIFF_TIES=away priced ${job%%:*} as $got, not ${job#*:}"; exit 1; }
done
echo "ties away from zero: ok"
