#!/usr/bin/env python3
"""tariff-batch --csv against an independent reader: random well-formed CSV
files (fields holding delimiters, quotes and line ends, CRLF and LF mixed,
w and d at random columns, quoted or not, most under names of their own,
quotes in them too, chosen by --w and --d) are split by Python's csv module;
the output, split the same way, must be each input record with one more
field, the charge, and that charge must be what tariff-batch prices for the
w and d that Python's split found.

With "python" after FILES, each file goes through tariff.price_csv too (file
objects in and out, the same options), whose bytes must be tariff-batch's.
With --keep DIR, each file is also left in DIR (NNN.csv) with its
options (NNN.json) and tariff-batch's output (NNN.out), for the npm
package's test, which must write those bytes too.

Usage: csv_differential.py TARIFF_BATCH [FILES [python]] [--keep DIR]   (default 40 files)
"""
import csv
import io
import json
import os
import random
import subprocess
import sys

keep = None
if "--keep" in sys.argv:
    keep = sys.argv[sys.argv.index("--keep") + 1]
    del sys.argv[sys.argv.index("--keep") : sys.argv.index("--keep") + 2]
batch = sys.argv[1]
files = int(sys.argv[2]) if len(sys.argv) > 2 else 40
through_python = sys.argv[3:] == ["python"]
if through_python:
    import tariff
rng = random.Random(2026)
ALPHABET = "ab ,;\t\"\r\n'é=+-0123456789"


def text_field(delimiter):
    s = "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(0, 12)))
    if s and s[0] in " \t" and rng.random() < 0.5:
        s = "x" + s
    needs = any(c in s for c in (delimiter, '"', "\r", "\n")) or rng.random() < 0.2
    return '"' + s.replace('"', '""') + '"' if needs else s


def number():
    v = (rng.getrandbits(31) >> rng.randrange(31)) * rng.choice((-1, 1))
    text = rng.choice(("{}", " {} ", "+{}" if v >= 0 else "{}"))
    return text.format(v)


def job_field(value):
    return f'"{value}"' if rng.random() < 0.3 else value


def column_name(taken):
    """A name for w's or d's column, often holding a quote: neither digits
    alone (those name a column by number) nor a name already taken."""
    while True:
        s = "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(1, 8)))
        if rng.random() < 0.5:
            at = rng.randrange(len(s) + 1)
            s = s[:at] + '"' + s[at:]
        if s.strip("0123456789") and s not in taken:
            return s


def header_field(name, delimiter):
    needs = any(c in name for c in (delimiter, '"', "\r", "\n")) or rng.random() < 0.2
    return '"' + name.replace('"', '""') + '"' if needs else name


for n in range(files):
    delimiter = rng.choice((",", ";", "\t"))
    columns = rng.randrange(2, 7)
    wi, di = rng.sample(range(columns), 2)
    names = [f"c{i}" for i in range(columns)]
    names[wi], names[di] = "w", "d"
    options = []
    by_name = {}
    if rng.random() < 0.75:
        names[wi] = column_name(names)
        names[di] = column_name(names)
        options = [f"--w={names[wi]}".encode(), f"--d={names[di]}".encode()]  # UTF-8 whatever the locale
        by_name = {"w": names[wi], "d": names[di]}
    rows = []
    raw = io.StringIO()
    raw.write(delimiter.join(header_field(name, delimiter) for name in names) + "\r\n")
    for r in range(rng.randrange(1, 300)):
        fields = [text_field(delimiter) for _ in range(columns)]
        fields[wi], fields[di] = job_field(number()), job_field(number())
        end = rng.choice(("\n", "\r\n"))
        last = r == 0 and rng.random() < 0.3
        raw.write(delimiter.join(fields) + ("" if last else end))
        if last:
            break
    data = raw.getvalue().encode()
    args = ["--csv", f"--delimiter={'tab' if delimiter == chr(9) else delimiter}"] + options
    out = subprocess.run([batch] + args, input=data, capture_output=True, check=False)
    if out.returncode != 0:
        sys.exit(f"file {n}: exit {out.returncode}: {out.stderr.decode()}\n{options!r}\n{data!r}")
    if through_python:
        priced = io.BytesIO()
        tariff.price_csv(io.BytesIO(data), priced, delimiter=delimiter, **by_name)
        if priced.getvalue() != out.stdout:
            sys.exit(f"file {n}: tariff.price_csv wrote {priced.getvalue()!r}\ntariff-batch {out.stdout!r}")
    given = list(csv.reader(io.StringIO(data.decode(), newline=""), delimiter=delimiter))
    got = list(csv.reader(io.StringIO(out.stdout.decode(), newline=""), delimiter=delimiter))
    if len(given) != len(got):
        sys.exit(f"file {n}: {len(given)} records in, {len(got)} out")
    if got[0] != given[0] + ["charge"]:
        sys.exit(f"file {n}: header {got[0]!r}")
    jobs = "".join(f"{int(g[wi])} {int(g[di])}\n" for g in given[1:])
    charges = subprocess.run([batch], input=jobs.encode(), capture_output=True, check=True).stdout.decode().split("\n")
    for i, (g, o) in enumerate(zip(given[1:], got[1:])):
        if o != g + [charges[i]]:
            sys.exit(f"file {n}, record {i + 2}: {g!r} gave {o!r}, charge {charges[i]!r}")
    if keep is not None:
        for ext, content in (("csv", data), ("out", out.stdout)):
            with open(os.path.join(keep, f"{n:03}.{ext}"), "wb") as f:
                f.write(content)
        with open(os.path.join(keep, f"{n:03}.json"), "w", encoding="utf-8") as f:
            json.dump([a if isinstance(a, str) else a.decode() for a in args], f)
route = "tariff-batch and tariff.price_csv" if through_python else "tariff-batch"
print(f"{files} random CSV files through {route}: every record kept, every charge tariff-batch's")
