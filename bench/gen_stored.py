#!/usr/bin/env python3
"""Turns a priced export (tariff-batch --csv's output, its last column the
charge) into one whose last column, renamed legacy, holds the figures as a
spreadsheet saved them: a third grouped by commas and quoted ("1,372.00"),
a tenth without decimals where they are zero, a tenth with a blank before
them, one in fifty off by a cent. Fixed seed: the same file every time.

Usage: gen_stored.py < priced.csv > stored.csv
"""
import random
import sys

rng = random.Random(33)
out = sys.stdout
lines = []
first = True
for line in sys.stdin:
    body, end = (line[:-2], "\r\n") if line.endswith("\r\n") else (line[:-1], "\n")
    head, charge = body.rsplit(",", 1)
    if first:
        charge, first = "legacy", False
    elif charge:
        r = rng.random()
        if r < 0.3:
            sign, digits = ("-", charge[1:]) if charge[0] == "-" else ("", charge)
            whole, cents = digits.split(".")
            g = len(whole) % 3 or 3
            whole = ",".join([whole[:g]] + [whole[i : i + 3] for i in range(g, len(whole), 3)])
            charge = f'"{sign}{whole}.{cents}"'
        elif r < 0.4 and charge.endswith(".00"):
            charge = charge[:-3]
        elif r < 0.5:
            charge = " " + charge
        elif r < 0.52:
            charge = charge[:-1] + str((int(charge[-1]) + 1) % 10)
    lines.append(f"{head},{charge}{end}")
    if len(lines) >= 100000:
        out.write("".join(lines))
        lines.clear()
out.write("".join(lines))
