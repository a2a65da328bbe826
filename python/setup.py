"""Builds the wheel's package with CMake (the `wheel` preset over this
folder's CMakeLists.txt, as the Debian package is built) for the Python
that runs this, and hands setuptools the package CMake assembled. The
version is read from the public header, where it is stated once."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = Path(__file__).resolve().parent
root = here.parent
# Out of the source tree: a clone's build/ (or where the caller says).
build_base = Path(os.environ.get("TARIFF_WHEEL_BUILD", root / "build" / "wheel")).resolve()
build_base.mkdir(parents=True, exist_ok=True)


def version() -> str:
    header = (root / "lib" / "include" / "tariff.h").read_text()
    parts = (re.search(rf"^#define TARIFF_VERSION_{p} ([0-9]+)$", header, re.M) for p in ("MAJOR", "MINOR", "PATCH"))
    return ".".join(p.group(1) for p in parts)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        cmake_dir = build_base / "cmake"
        run = lambda *args: subprocess.run(["cmake", *args], check=True)  # noqa: E731
        run("--preset", "wheel", "-S", str(root), "-B", str(cmake_dir), f"-DPython3_EXECUTABLE={sys.executable}")
        run("--build", str(cmake_dir), "--target", "_tariff")
        target = Path(self.get_ext_fullpath(ext.name)).parent
        shutil.copytree(cmake_dir / "python" / "package" / "tariff", target, dirs_exist_ok=True)


setup(
    version=version(),
    long_description=(root / "docs" / "python.md").read_text(),
    long_description_content_type="text/markdown",
    ext_modules=[Extension("tariff._tariff", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(build_base)}, "egg_info": {"egg_base": str(build_base)}},
)
