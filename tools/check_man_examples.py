#!/usr/bin/env python3
"""Runs the EXAMPLES of a rendered man page in bash and in dash.

Usage: man -l PAGE | check_man_examples.py BINDIR

Each line that starts with "$ " is a command; the lines after it, up to the
next command or the end of the section, are what it must print on standard
output and standard error together (blank lines included, trailing ones
not). The commands run with BINDIR first on PATH. Exits 1 on the first
difference.
"""
import os
import re
import subprocess
import sys


def commands(lines):
    """[command, output lines] for each "$ " line and the lines after it, up
    to the next one; trailing blank lines dropped. Shared with doctest.py."""
    found = []
    for line in lines:
        if line.startswith("$ "):
            found.append([line[2:], []])
        elif found:
            found[-1][1].append(line.rstrip())
    for example in found:
        while example[1] and not example[1][-1]:
            example[1].pop()
    return found


def examples(text):
    section = re.search(r"^EXAMPLES\n(.*?)(?=^\S|\Z)", text, re.M | re.S)
    if not section:
        sys.exit("no EXAMPLES section")
    lines = section.group(1).rstrip("\n").split("\n")
    indent = len(lines[0]) - len(lines[0].lstrip())
    return commands(line[indent:] for line in lines)


def main():
    bindir = sys.argv[1]
    env = dict(os.environ, PATH=os.path.abspath(bindir) + os.pathsep + os.environ["PATH"])
    cases = examples(sys.stdin.read())
    for shell in ("bash", "dash"):
        for command, want in cases:
            got = subprocess.run([shell, "-c", command], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, stdin=subprocess.DEVNULL, check=False)
            if got.stdout.rstrip("\n") != "\n".join(want):
                sys.exit(f"{shell}: {command!r}\n  wants {want!r}\n  gave  {got.stdout!r}")
    print(f"{len(cases)} examples, as written, in bash and dash")


if __name__ == "__main__":
    main()
