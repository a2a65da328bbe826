#!/usr/bin/env python3
"""Writes a billing export of N rows, shaped like the ones billing teams
hold: job_id,customer,date,w,d with a header, a quoted customer name with
a comma (and sometimes doubled quotes) in a fifth of the rows, CRLF line
ends on some, about 46 bytes a row. Fixed seed: the same file every time.

Usage: gen_export.py N > export.csv
"""
import random
import sys

n = int(sys.argv[1])
rng = random.Random(22)
names = ["Acme", "Brown", "Lee", "Ng", "Ortiz", "Smith", "Tan", "Young"]
out = sys.stdout
out.write("job_id,customer,date,w,d\r\n")
lines = []
for i in range(1, n + 1):
    if rng.random() < 0.2:
        customer = '"{}, {} & Co"'.format(rng.choice(names), rng.choice(names))
        if rng.random() < 0.1:
            customer = '"{} ""The"" Firm"'.format(rng.choice(names))
    else:
        customer = rng.choice(names)
    w = rng.randrange(1, 20000)
    d = rng.randrange(-100, 6000)
    end = "\r\n" if rng.random() < 0.3 else "\n"
    lines.append(f"{i},{customer},2026-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d},{w},{d}{end}")
    if len(lines) == 100000:
        out.write("".join(lines))
        lines.clear()
out.write("".join(lines))
