#!/usr/bin/env bash
# `cmake --install --component python` puts the package where the
# interpreter looks under the prefix given at install time, whatever prefix
# the build was configured with: a user's ~/.local (site-packages, found
# with no PYTHONPATH), Debian's /usr (dist-packages, as python3-tariff),
# and the standard layout under a prefix the interpreter does not search.
# Usage: tests/packaging/python_prefixes.sh BUILD_DIR PYTHON
set -euo pipefail
build=$1 python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
minor=$("$python" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
debian=$("$python" -c 'import sysconfig; print("deb_system" in sysconfig.get_scheme_names())')
install() { cmake --install "$build" --component python "$@" >/dev/null; }

# A user's own prefix, with a home of its own: imported from any folder.
export HOME=$work/home
install --prefix "$HOME/.local"
found=$("$python" -c 'import tariff; print(tariff.__file__, tariff.text(10, 230))')
[ "$found" = "$HOME/.local/lib/python$minor/site-packages/tariff/__init__.py 1372.00" ] ||
  { echo "from ~/.local, import tariff gave: $found"; exit 1; }

# Debian's system prefix, into a staging root as a package build does.
if [ "$debian" = True ]; then
  DESTDIR=$work/stage install --prefix /usr
  [ -f "$work/stage/usr/lib/python3/dist-packages/tariff/__init__.py" ] ||
    { echo "under /usr, the package is not in lib/python3/dist-packages:"; find "$work/stage" -name __init__.py; exit 1; }
fi

# A prefix no interpreter searches: the standard layout, for PYTHONPATH.
install --prefix "$work/opt"
site=$work/opt/lib/python$minor/site-packages
found=$(PYTHONPATH=$site "$python" -c 'import tariff; print(tariff.__file__)')
[ "$found" = "$site/tariff/__init__.py" ] || { echo "under $work/opt, import tariff gave: $found"; exit 1; }
echo "installed into ~/.local, $([ "$debian" = True ] && echo "/usr, ")and $work/opt"
