#!/bin/sh
# The page's browser test, or a skip that names the step that makes it run:
# web/node_modules and Chromium are looked for now, not when the build was
# configured, so installing them needs no re-configure.
# Usage: web/test/browser.sh NODE CHROMIUM   (CHROMIUM empty when not found)
set -eu
web=$(cd "$(dirname "$0")/.." && pwd)
chromium=$2
case $chromium in *-NOTFOUND) chromium= ;; esac
[ -n "$chromium" ] || chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
  echo "skipped: the browser test needs Chromium: apt-get install -y chromium, then run the test again"
  exit 77
fi
if [ ! -d "$web/node_modules/playwright-core" ]; then
  echo "skipped: the browser test needs playwright-core: (cd $web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci), then run the test again (ctest --preset wasm -R Browser)"
  exit 77
fi
TARIFF_CHROMIUM=$chromium exec "$1" --test "$web/test/"
