#!/usr/bin/env python3
"""tariff-batch --check --csv's classes and money totals against Python's
decimal module, on random exports whose stored figures are written as
spreadsheets, ERP exports and databases write them (1372, "1,372.00",
" 1372.5", +1372.0, 1.372,00 with --decimal-comma), or are not amounts at
all. The charges themselves come from tariff-batch --csv; what is checked
is the reading of each writing, the classes and the exact sums, which this
script works out on its own with Decimal.

With --keep DIR, each export is also left in DIR (NNN.csv) with its
options (NNN.json), tariff-batch's tally (NNN.out) and exit status
(NNN.status), for the npm package's test, which must reconcile alike.

Usage: reconcile_differential.py TARIFF_BATCH [EXPORTS] [--keep DIR]   (default 20)
"""
import json
import os
import random
import re
import subprocess
import sys
from decimal import Decimal

keep = None
if "--keep" in sys.argv:
    keep = sys.argv[sys.argv.index("--keep") + 1]
    del sys.argv[sys.argv.index("--keep") : sys.argv.index("--keep") + 2]
batch = sys.argv[1]
exports = int(sys.argv[2]) if len(sys.argv) > 2 else 20
rng = random.Random(33)
CENT = Decimal("0.01")


def job():
    kind = rng.random()
    if kind < 0.1:
        return rng.randrange(-1000, 1000), rng.randrange(-400, 0)  # often no row
    if kind < 0.2:  # large charges: amounts past 64 bits of cents in total
        return rng.randrange(-(2**31), 2**31), rng.randrange(-(2**31), 2**31)
    return rng.randrange(1, 1000), rng.randrange(250, 5000)  # ties are common here


def grouped(digits, mark):
    head = len(digits) % 3 or 3
    groups = [digits[:head]] + [digits[i : i + 3] for i in range(head, len(digits), 3)]
    return mark.join(groups)


def writing(amount, comma):
    """A way some program writes amount (a Decimal with two places)."""
    point, group = (",", ".") if comma else (".", ",")
    sign = "-" if amount < 0 else rng.choice(("", "", "+"))
    whole, cents = f"{abs(amount):.2f}".split(".")
    style = rng.random()
    if style < 0.25:
        body = grouped(whole, group) + point + cents
    elif style < 0.4 and cents == "00":
        body = whole
    elif style < 0.55 and cents[1] == "0":
        body = whole + point + cents[0]
    elif style < 0.6:
        body = "00" + whole + point + cents
    else:
        body = whole + point + cents
    return rng.choice(("", "", " ", "\t")) + sign + body + rng.choice(("", "", " "))


NOT_AMOUNTS = ("N/A", "", "1372.001", "$5.00", "1e3", "(5.00)", "1 372.00", "--1", ".5", "1,37", "12.")


def field(text, delimiter):
    if any(c in text for c in (delimiter, '"', "\r", "\n")) or rng.random() < 0.1:
        return '"' + text.replace('"', '""') + '"'
    return text


def texts(jobs, rule):
    data = "".join(f"{w},{d}\n" for w, d in jobs).encode()
    out = subprocess.run([batch, "--csv", "--no-header", f"--ties={rule}"], input=data, capture_output=True, check=True)
    return [line.rsplit(",", 1)[1] for line in out.stdout.decode().splitlines()]


def amount_of(text, comma):
    """The amount of a writing by this script's own reading, or None."""
    point, group = (r",", r"\.") if comma else (r"\.", r",")
    m = re.fullmatch(rf"[ \t]*([+-]?)(\d+|[1-9]\d{{0,2}}(?:{group}\d{{3}})+)(?:{point}(\d{{1,2}}))?[ \t]*", text)
    if not m:
        return None
    whole = re.sub(group, "", m.group(2))
    value = Decimal(whole) + Decimal("0." + (m.group(3) or "0").ljust(2, "0"))
    return -value if m.group(1) == "-" else value


failures = 0
for n in range(exports):
    comma = n % 3 == 2
    delimiter = ";" if comma and rng.random() < 0.5 else ","
    rule = rng.choice(("even", "away"))
    jobs = [job() for _ in range(rng.randrange(1, 800))]
    even, away = texts(jobs, "even"), texts(jobs, "away")
    stored = []
    for e, a in zip(even, away):
        pick = rng.random()
        if pick < 0.1:
            stored.append(rng.choice(NOT_AMOUNTS))
        elif pick < 0.3 and e:
            stored.append(rng.choice((e, a)))  # as tariff writes it
        elif pick < 0.7 and e:
            stored.append(writing(Decimal(rng.choice((e, a))), comma))
        else:
            base = Decimal(e) if e else Decimal(0)
            stored.append(writing(base + rng.randrange(-500, 500) * CENT, comma))

    # What the check must find, by this script's own reading.
    classes = {"written": 0, "same": 0, "different": 0, "not": 0}
    agree = 0
    totals = {"stored": Decimal(0), "recomputed": Decimal(0), "dstored": Decimal(0), "drecomputed": Decimal(0)}
    for s, e, a in zip(stored, even, away):
        trimmed = s.strip(" \t")
        # Written as tariff writes it, a figure is its amount whatever the
        # mark: 1372.00 is no amount in the other convention's grammar.
        value = Decimal(trimmed) if trimmed and trimmed in (e, a) else amount_of(s, comma)
        recomputed = Decimal((e if rule == "even" else a) or 0)
        if trimmed in (e, a):
            kind = "written"
        elif value is None:
            kind = "not"
        elif e and value in (Decimal(e), Decimal(a)):
            kind = "same"
        else:
            kind = "different"
        classes[kind] += 1
        mine = e if rule == "even" else a
        agree += trimmed == mine or (bool(mine) and value is not None and value == Decimal(mine))
        totals["stored"] += value or 0
        totals["recomputed"] += recomputed
        if kind in ("different", "not"):
            totals["dstored"] += value or 0
            totals["drecomputed"] += recomputed

    header = delimiter.join(("w", "d", "stored"))
    body = "".join(f"{w}{delimiter}{d}{delimiter}{field(s, delimiter)}\r\n" for (w, d), s in zip(jobs, stored))
    args = [batch, "--check", "--csv", "--tally-only", "--stored=stored", f"--ties={rule}", f"--delimiter={delimiter}"]
    if comma:
        args.append("--decimal-comma")
    data = (header + "\r\n" + body).encode()
    r = subprocess.run(args, input=data, capture_output=True, check=False)
    if keep is not None:
        for ext, content in (("csv", data), ("out", r.stdout), ("status", str(r.returncode).encode())):
            with open(os.path.join(keep, f"{n:03}.{ext}"), "wb") as f:
                f.write(content)
        with open(os.path.join(keep, f"{n:03}.json"), "w", encoding="utf-8") as f:
            json.dump(args[1:], f)
    tally = dict(line.split(": ", 1) for line in r.stdout.decode().splitlines() if ": " in line)
    rule_name = "ties to even" if rule == "even" else "ties away from zero"
    want = {
        "records checked": str(len(jobs)),
        "the same amount, written differently": str(classes["same"]),
        "a different amount": str(classes["different"]),
        "not an amount": str(classes["not"]),
        "stored total": f"{totals['stored']:.2f}",
        f"recomputed total, {rule_name}": f"{totals['recomputed']:.2f}",
        f"agreeing in amount with {rule_name}": str(agree),
        "difference, recomputed - stored": f"{totals['recomputed'] - totals['stored']:.2f}",
        "differing figures, stored total": f"{totals['dstored']:.2f}",
        "differing figures, recomputed total": f"{totals['drecomputed']:.2f}",
        "differing figures, difference": f"{totals['drecomputed'] - totals['dstored']:.2f}",
    }
    written = tally.get("written as tariff writes them", "").split(" ", 1)[0]
    got = {k: tally.get(k) for k in want}
    problems = [f"{k}: got {got[k]!r}, want {want[k]!r}" for k in want if got[k] != want[k]]
    if written != str(classes["written"]):
        problems.append(f"written as tariff writes them: got {written!r}, want {classes['written']}")
    if r.returncode != (0 if agree == len(jobs) else 1):
        problems.append(f"exit status {r.returncode}")
    if problems:
        failures += 1
        print(f"export {n} ({len(jobs)} records, --ties={rule}, decimal comma {comma}):", *problems, sep="\n  ")
        print(r.stderr.decode())

# An export of a few MiB, checked on one thread and on several: each part
# starts after a line end that may lie inside a quoted field, and a wrong
# guess must be thrown away; the report, the mismatches file and the tally
# are those of one thread, line numbers included.
rows = ["job,note,w,d,stored\r\n"]
for i in range(60000):
    # Mostly one line each, so that most parts start where a guess holds
    # (a CR inside quotes sends its record to the one-thread reader).
    note = rng.choice(("plain",) * 30 + ('"two\nlines"', '"a ""quote"", and\nmore"', '"w,d\n10,230\n"'))
    w, d = job()
    figure = rng.choice(NOT_AMOUNTS[:4] + ('"1,372.00"', "0.01", "5"))
    rows.append(f"J{i},{note},{w},{d},{figure}\n")
big = "".join(rows).encode()
outputs = []
for jobs in ("1", "3"):
    m = f"mismatches-{jobs}.csv"
    r = subprocess.run([batch, f"-j{jobs}", "--check", "--csv", "--stored=stored", "--id=job", f"--mismatches={m}"],
                       input=big, capture_output=True, check=False)
    with open(m, "rb") as f:
        outputs.append((r.returncode, r.stdout, r.stderr, f.read()))
if outputs[0] != outputs[1] or outputs[0][0] != 1 or outputs[0][1].count(b"\n") < 1000:
    failures += 1
    print("a check on three threads differs from one thread's")

print(f"{exports - failures} of {exports} exports reconciled as Python's decimal module has it")
sys.exit(1 if failures else 0)
