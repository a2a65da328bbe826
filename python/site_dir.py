"""Where the Python package goes under an install prefix, relative to it:
the directory this interpreter searches there.

Usage: python3 site_dir.py PREFIX

Debian's Python searches /usr/lib/python3/dist-packages (its packages),
/usr/local/lib/python3.X/dist-packages (other prefixes' layout) and, for a
user, ~/.local/lib/python3.X/site-packages; other Pythons, site-packages.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
version = f"{sys.version_info[0]}.{sys.version_info[1]}"
debian = "deb_system" in sysconfig.get_scheme_names()
if prefix == os.path.realpath(site.getuserbase()):
    print(os.path.relpath(site.getusersitepackages(), site.getuserbase()), end="")
elif debian and prefix == "/usr":
    print("lib/python3/dist-packages", end="")
else:
    print(f"lib/python{version}/" + ("dist-packages" if debian else "site-packages"), end="")
