#!/usr/bin/env python3
"""Runs every fenced example of Markdown files as written, each in a fresh
scratch folder, and compares what it prints with what the text states.

Usage: doctest.py FILE.md...

The artefacts are the ones a user has, named by the environment: PATH
(the programs first), PYTHONPATH (the Python package), PKG_CONFIG_PATH
(the C library), TARIFF_NPM_PACKAGE (the npm package's folder, imported as
tariff-exact), TARIFF_NPM_TARBALL (its npm tarball) and TARIFF_PSQL (a psql command line for a throwaway server;
each SQL example gets a database of its own).

By language:
- console, sh: lines starting with "$ " are commands run in bash, each
  followed by its output (standard output and error). A block with no "$ "
  is a script, run whole with bash -e.
- c: compiled with pkg-config's flags for tariff, and run.
- python: a block of ">>> " lines is a doctest; any other is a script run
  by /usr/bin/python3 (Debian's, which the package is built for).
- js: an ES module run by node. A line `EXPR; // → VALUE` asserts that EXPR
  deep-equals VALUE; `EXPR; // throws TypeError: TEXT` that it throws that
  error with a message starting with TEXT.
- sql: run by psql, unaligned and without headers.

An HTML comment before a block says more; each line of it is one of:
  doctest: skip REASON       not run here, and why (the REASON is shown)
  doctest: instead SHELL     with skip: the nearest local stand-in, run
  doctest: file NAME         the block is also written to NAME in the
                             scratch folders of the blocks after it
  doctest: setup SHELL       run before the block (for SQL: SQL)
  doctest: check SHELL       run after the block; must succeed
  doctest: output TEXT       what the block prints (\\n for a line end)
  doctest: needs VARIABLE    not run, and counted as lacking, unless the
                             environment names it (an artefact to install)
A block in another language must say skip. Exits 1 on the first failure, 77 when an example lacked what it needs
(no npm package, no server) and nothing failed.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from check_man_examples import commands  # the same reading of "$ " lines as the man pages'

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.M | re.S)
MARKER = re.compile(r"<!--((?:(?!-->).)*)-->\s*\Z", re.S)


def blocks(path):
    text = open(path, encoding="utf-8").read()
    for m in FENCE.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        notes = {}
        marker = MARKER.search(text[: m.start()])
        if marker:
            for entry in marker.group(1).strip().split("\n"):
                key, _, value = entry.strip().removeprefix("doctest:").strip().partition(" ")
                notes.setdefault(key, []).append(value.replace("\\n", "\n"))
        yield f"{path}:{line}", m.group(1), m.group(2), notes


class Failure(Exception):
    pass


class Unavailable(Exception):
    """What the example needs is not in the environment."""


def run(args, cwd, shell=False, stdin=None):
    r = subprocess.run(args, cwd=cwd, shell=shell, executable="/bin/bash" if shell else None, input=stdin,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False, timeout=600)
    return r.returncode, r.stdout


def must(args, cwd, what, shell=False, stdin=None):
    code, out = run(args, cwd, shell, stdin)
    if code != 0:
        raise Failure(f"{what} exited {code}:\n{out}")
    return out


def console(body, cwd):
    cases = commands(body.rstrip("\n").split("\n"))
    if not cases:
        return must(["bash", "-e", "-c", body], cwd, "the script")
    for command, want in cases:
        _, got = run(["bash", "-c", command], cwd)
        if got.rstrip("\n") != "\n".join(want):
            raise Failure(f"$ {command}\n  wants {want!r}\n  gave  {got.rstrip(chr(10)).split(chr(10))!r}")
    return None


def c(body, cwd):
    with open(os.path.join(cwd, "example.c"), "w") as f:
        f.write(body)
    flags = must(["pkg-config", "--cflags", "--libs", "tariff"], cwd, "pkg-config").split()
    libdir = must(["pkg-config", "--variable=libdir", "tariff"], cwd, "pkg-config").strip()
    must(["cc", "-std=c99", "-Wall", "-Werror", "-o", "example", "example.c", *flags, f"-Wl,-rpath,{libdir}"], cwd,
         "the compiler")
    return must(["./example"], cwd, "the program")


def python(body, cwd):
    if body.lstrip().startswith(">>>"):
        script = ("import doctest, sys\n"
                  "t = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, 'example', None, 0)\n"
                  "r = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)\n"
                  "r.run(t)\nsys.exit(1 if r.failures else 0)\n")
        must(["/usr/bin/python3", "-c", script], cwd, "the doctest", stdin=body)
        return None
    with open(os.path.join(cwd, "example.py"), "w") as f:  # a file, as worker processes may import it
        f.write(body)
    return must(["/usr/bin/python3", "example.py"], cwd, "the script")


CHECKED = re.compile(r"^(\s*)(.*?);?\s*// (→|throws) (.*)$")


def js(body, cwd):
    package = os.environ.get("TARIFF_NPM_PACKAGE")
    if not package:
        raise Unavailable("no npm package (TARIFF_NPM_PACKAGE): build the wasm preset")
    os.makedirs(os.path.join(cwd, "node_modules"))
    os.symlink(os.path.abspath(package), os.path.join(cwd, "node_modules", "tariff-exact"))
    lines = ['import { deepStrictEqual as __equal, throws as __throws } from "node:assert/strict";']
    for line in body.split("\n"):
        m = CHECKED.match(line)
        if not m:
            lines.append(line)
        elif m.group(3) == "→":
            lines.append(f"{m.group(1)}__equal({m.group(2)}, {m.group(4)}, {m.group(2)!r});")
        else:
            error, _, message = m.group(4).partition(": ")
            lines.append(f"{m.group(1)}__throws(() => {m.group(2)}, (e) => e instanceof {error} && "
                         f"e.message.startsWith({message!r}), {m.group(2)!r});")
    with open(os.path.join(cwd, "example.mjs"), "w") as f:
        f.write("\n".join(lines))
    return must(["node", "example.mjs"], cwd, "node")


def sql(body, cwd, setup):
    psql = os.environ.get("TARIFF_PSQL")
    if not psql:
        raise Unavailable("no PostgreSQL server (TARIFF_PSQL): run as root")
    os.chmod(cwd, 0o777)  # psql may run as the server's user, and \copy writes here
    db = "doctest_" + os.path.basename(cwd).lower().replace("-", "_")
    must(shlex.split(psql) + ["-d", "postgres", "-c", f"CREATE DATABASE {db}"], cwd, "createdb")
    for s in setup:
        must(shlex.split(psql) + ["-d", db, "-c", s], cwd, "the setup")
    return must(shlex.split(psql) + ["-d", db, "-q", "-At", "-v", "ON_ERROR_STOP=1", "-f", "-"], cwd, "psql",
                stdin=body)


def main():
    ran = skipped = unavailable = 0
    for path in sys.argv[1:]:
        files.clear()
        for where, lang, body, notes in blocks(path):
            scratch = tempfile.mkdtemp(prefix="doc-")
            try:
                # A stand-in needs the artefact as much as the block does.
                for variable in notes.get("needs", []):
                    if not os.environ.get(variable):
                        raise Unavailable(f"no {variable} in the environment")
                if "skip" in notes:
                    print(f"{where}: not run here ({notes['skip'][0]})")
                    for stand_in in notes.get("instead", []):
                        must(stand_in, scratch, f"the stand-in {stand_in!r}", shell=True)
                        print(f"{where}:   ran instead: " + stand_in.replace("\n", "\\n"))
                    skipped += 1
                    continue
                if "file" in notes:  # for the blocks after it; run too if it is code
                    files[notes["file"][0]] = body
                    if lang not in RUNNERS:
                        continue
                for name, text in files.items():
                    with open(os.path.join(scratch, name), "w") as f:
                        f.write(text)
                if lang != "sql":
                    for s in notes.get("setup", []):
                        must(s, scratch, f"the setup {s!r}", shell=True)
                if lang not in RUNNERS:
                    raise Failure(f"a {lang or 'plain'} block must say how it runs, or skip")
                out = sql(body, scratch, notes.get("setup", [])) if lang == "sql" else RUNNERS[lang](body, scratch)
                for want in notes.get("output", []):
                    if out is None or out.rstrip("\n") != want.rstrip("\n"):
                        raise Failure(f"printed {out!r}, not {want!r}")
                for check in notes.get("check", []):
                    must(check, scratch, f"the check {check!r}", shell=True)
                ran += 1
                print(f"{where}: ok ({lang})")
            except Unavailable as e:
                print(f"{where}: NOT RUN: {e}")
                unavailable += 1
            except (Failure, subprocess.TimeoutExpired) as e:
                sys.exit(f"{where}: FAILED: {e}")
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
    print(f"{ran} examples ran as written, {skipped} not run here (stand-ins run), {unavailable} lacking what they need")
    if unavailable:
        sys.exit(77)  # counted as skipped, not passed


RUNNERS = {"console": console, "sh": console, "c": c, "python": python, "js": js, "sql": sql}
files = {}
if __name__ == "__main__":
    main()
