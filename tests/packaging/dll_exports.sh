#!/usr/bin/env bash
# The DLL exports exactly the functions of the version script that the
# shared library on Linux exports (the one list of the C interface).
# Usage: tests/packaging/dll_exports.sh OBJDUMP DLL VERSION_SCRIPT
set -euo pipefail
got=$("$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $3 }' | sort | tr '\n' ' ')
want=$(grep -oE '^ +tariff_[a-z_]+;' "$3" | tr -d ' ;' | sort | tr '\n' ' ')
[ -n "$want" ] && [ "$got" = "$want" ] || { echo "$(basename "$2") exports: $got"; echo "expected: $want"; exit 1; }
echo "$(basename "$2") exports: $got"
