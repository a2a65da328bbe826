#!/usr/bin/env bash
# The Python wheel installed as its users install it, by pip from the file,
# into one interpreter, then used from a folder outside the build tree:
#   debian   Debian's /usr/bin/python3, into the user's site-packages
#   venv     a venv made from it with --system-site-packages (NumPy, pandas)
#   other    a separate CPython of the same minor version, with no NumPy:
#            the scalar and CSV functions work, the rest say what they need
# Each checks where the package landed, its metadata (pip show,
# importlib.metadata) and the charges; skipped (77), saying why, where the
# interpreter is missing.
# Usage: tests/packaging/python_wheel.sh MODE WHEEL_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
version=$(sed -n 's/^#define TARIFF_VERSION_STRING "\(.*\)"$/\1/p' "$here/../../lib/include/tariff.h")
shopt -s nullglob
wheels=("$2"/tariff-"$version"-cp*-linux_*.whl)
[ ${#wheels[@]} -eq 1 ] || { echo "want one wheel of $version in $2, found: ${wheels[*]:-none}"; exit 1; }
wheel=${wheels[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
debian=/usr/bin/python3
minor=$("$debian" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')

case $mode in
  debian)
    # A home of its own: the machine's ~/.local is left alone. Debian marks
    # its Python as managed by apt (PEP 668), hence the flag a user gives too.
    export HOME=$work/home
    python=$debian
    "$python" -m pip install -q --user --break-system-packages --no-index "$wheel"
    where=$HOME/.local numpy=yes
    ;;
  venv)
    "$debian" -m venv --system-site-packages "$work/venv"
    python=$work/venv/bin/python
    "$python" -m pip install -q --no-index "$wheel"
    where=$work/venv numpy=yes
    ;;
  other)
    # Another CPython of the same minor version: first on PATH (pyenv's
    # shims, a venv), or pyenv's own folder.
    other=
    for candidate in $(command -v -a "python$minor" python3 2>/dev/null) "$HOME"/.pyenv/versions/"$minor".*/bin/python3; do
      [ -x "$candidate" ] || continue
      real=$("$candidate" -c 'import sys; print(sys.base_prefix)' 2>/dev/null) || continue
      same=$("$candidate" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
      if [ "$real" != /usr ] && [ "$same" = "$minor" ]; then
        other=$candidate
        break
      fi
    done
    if [ -z "$other" ]; then
      echo "skipped: no CPython $minor other than Debian's on this machine (looked on PATH and in ~/.pyenv/versions)"
      exit 77
    fi
    echo "the other CPython: $other ($("$other" -c 'import sys; print(sys.version.split()[0])'))"
    # A venv of its own without the system's packages: no NumPy whatever
    # that interpreter has installed.
    "$other" -m venv "$work/venv"
    python=$work/venv/bin/python
    "$python" -m pip install -q --no-index "$wheel"
    where=$work/venv numpy=no
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac

shown=$("$python" -m pip show tariff)
grep -qx "Version: $version" <<<"$shown" || { echo "pip show tariff:"; echo "$shown"; exit 1; }
grep -qx "License: MIT" <<<"$shown" || { echo "pip show tariff names no licence:"; echo "$shown"; exit 1; }

printf 'w,d\n10,230\n10,-50\n' >jobs.csv
"$python" - "$version" "$where" "$numpy" <<'PY'
import importlib.metadata
import os
import sys

import tariff

version, where, numpy = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3] == "yes"
assert os.path.realpath(tariff.__file__).startswith(where + os.sep), (tariff.__file__, where)
assert importlib.metadata.version("tariff") == version == tariff.__version__
requires = importlib.metadata.requires("tariff") or []
assert any(r.startswith("numpy") and "extra ==" in r for r in requires), requires  # optional, by extra
assert tariff.price(10, 230) == 1372.0 and tariff.price(10, -50) is None
assert tariff.format(tariff.price(10, 230)) == "1372.00"
assert (tariff.text(10, 230), tariff.text(10, -50)) == ("1372.00", "")
result = tariff.price_csv("jobs.csv", "priced.csv")
assert open("priced.csv", "rb").read() == b"w,d,charge\n10,230,1372.00\n10,-50,\n", open("priced.csv", "rb").read()

if numpy:
    import tariff.pandas

    assert tariff.format_array(tariff.price_array([10, 3], [230, 100])).tolist() == ["1372.00", "650.00"]
else:
    try:
        import numpy  # noqa: F401
    except ImportError:
        pass
    else:
        raise AssertionError("this interpreter was to have no NumPy")
    # Each names what is missing and how to get it, at the call or import.
    for call in (lambda: tariff.price_array([10], [230]), lambda: tariff.format_array([1.0])):
        try:
            call()
        except ImportError as e:
            assert "NumPy" in str(e) and "pip install" in str(e), e
        else:
            raise AssertionError("price_array worked without NumPy")
    for module, names in (("tariff.pandas", "NumPy and pandas"), ("tariff.dask", "NumPy, pandas and Dask")):
        try:
            __import__(module)
        except ImportError as e:
            assert names in str(e) and "pip install" in str(e), e
        else:
            raise AssertionError(f"{module} imported without its modules")
print(f"tariff {version} from {tariff.__file__}: scalar and CSV" + (", arrays and pandas" if numpy else "; arrays, pandas and Dask say what they need"))
PY
