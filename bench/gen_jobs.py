#!/usr/bin/env python3
"""Writes N random jobs, one "w d" line each, over all rows and magnitudes.

Usage: gen_jobs.py N > jobs.txt

Each of the five rows is equally likely, and within a row d is spread over
its range (row 5 over bit lengths up to 31 bits); w is spread evenly over
bit lengths from 0 to 31, so that charges run from 0 to 2^62. As in real
jobs, a few are odd: 2% have a d with no row (negative) and 2% a negative w.
Fixed seed: the same file every time.
"""
import random
import sys

ROWS = [(0, 249), (250, 499), (500, 999), (1000, 1999)]


def spread(rng, bits):
    length = rng.randrange(bits + 1)
    return rng.getrandbits(length) if length else 0


def job(rng):
    w = spread(rng, 31)
    if rng.random() < 0.02:
        w = -w
    if rng.random() < 0.02:
        return w, -50 - spread(rng, 31)
    row = rng.randrange(5)
    if row < 4:
        lo, hi = ROWS[row]
        # An input below the bound may be carried into the row by its step.
        return w, rng.randrange(lo - 49 if lo else 0, hi - 49)
    return w, max(2000, spread(rng, 31))


def main():
    count = int(sys.argv[1])
    rng = random.Random(20261212)
    out = sys.stdout
    lines = []
    for _ in range(count):
        w, d = job(rng)
        lines.append(f"{w} {d}\n")
        if len(lines) == 65536:
            out.write("".join(lines))
            lines.clear()
    out.write("".join(lines))


if __name__ == "__main__":
    main()
