"""Where the Python package goes under an install prefix, relative to it:
the directory this interpreter searches there, else the standard layout.

Usage: python3 site_dir.py PREFIX

Run when the package is installed (not when the build is configured), so
that `cmake --install --prefix` anywhere gets it right. Debian's Python
searches /usr/lib/python3/dist-packages (its packages),
/usr/local/lib/python3.X/dist-packages and, for a user,
~/.local/lib/python3.X/site-packages; a venv's Python, its own
site-packages. Under a prefix it does not search (/opt/tariff), the package
goes to lib/python3.X/site-packages, for PYTHONPATH to name.
"""

import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
searched = list(site.getsitepackages())
if site.ENABLE_USER_SITE is not False:
    searched.append(site.getusersitepackages())
for directory in searched:
    relative = os.path.relpath(os.path.realpath(directory), prefix)
    # Directly under the prefix's lib: /usr/local/lib/... is not /usr's.
    if relative.split(os.sep)[0] == "lib":
        print(relative, end="")
        break
else:
    layout = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(layout, prefix), end="")
