"""The package against the tariff program's answers: tables of jobs and
texts, the golden table of hard cases, random arrays against the scalar
calls, and every kind of bad argument; reconciling stored figures against
tariff-batch --check."""

import decimal
import doctest
import io
import os
import re
import subprocess
import threading
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import tariff
import tariff.pandas

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def golden_cases():
    """(w, d, binary32 bits, text) from the generated table of hard cases."""
    with open(os.environ["TARIFF_HARD_CASES"]) as f:
        rows = re.findall(r'\{hard_kind::\w+, (-?\d+), (-?\d+), 0x[0-9a-f]+u, -?\d+, (0x[0-9a-f]+)u, "([^"]*)"', f.read())
    assert len(rows) > 50
    return [(int(w), int(d), int(bits, 16), text) for w, d, bits, text in rows]


def bits_of(x):
    return int(np.array(x, dtype=np.float32).view(np.uint32))


@pytest.mark.parametrize(
    "w, d, text",
    [
        (10, 230, "1372.00"),
        (3, 100, "650.00"),
        (-15, 100, "-250.00"),
        (-15, 0, "0.00"),
        (10, -50, None),  # no row
        (INT32_MAX, INT32_MIN, None),
        (710600213, 342195348, "109423861052735488.00"),
        (INT32_MAX, INT32_MAX, "2075258790755696640.00"),  # no 32-bit wrap
        (INT32_MIN, INT32_MAX, "-2075258790755696640.00"),
        (np.int64(10), np.int16(230), "1372.00"),  # NumPy integers are integers
    ],
)
def test_price_and_format(w, d, text):
    c = tariff.price(w, d)
    assert tariff.text(w, d) == (text or "")  # empty where no row applies
    if text is None:
        assert c is None
    else:
        assert type(c) is float
        assert np.float32(c) == c  # a float32 value, widened exactly
        assert tariff.format(c) == text
        assert tariff.format(np.float32(c)) == text


def test_golden_table():
    cases = golden_cases()
    for w, d, bits, text in cases:
        assert bits_of(tariff.price(w, d)) == bits, (w, d)
        assert tariff.format(tariff.price(w, d)) == text, (w, d)
        assert tariff.text(w, d) == text, (w, d)
        assert tariff.text(w, d, ties="away") == tariff.format(tariff.price(w, d), ties="away"), (w, d)
    w = np.array([c[0] for c in cases], dtype=np.int64)
    d = np.array([c[1] for c in cases], dtype=np.int64)
    charges = tariff.price_array(w, d)
    assert charges.view(np.uint32).tolist() == [c[2] for c in cases]
    assert tariff.format_array(charges).tolist() == [c[3] for c in cases]


@pytest.mark.parametrize(
    "charge, even, away",
    [
        (np.float32(1431629.125), "1431629.12", "1431629.13"),
        (np.float32(-1633019.625), "-1633019.62", "-1633019.63"),
        (0.375, "0.38", "0.38"),
        (np.float32(0.015), "0.01", "0.01"),  # not a tie
        (-0.0, "0.00", "0.00"),
        (float("inf"), "inf", "inf"),
        (float("nan"), "nan", "nan"),
    ],
)
def test_format_tie_rules(charge, even, away):
    assert tariff.format(charge) == even
    assert tariff.format(charge, ties="even") == even
    assert tariff.format(charge, ties="away") == away
    a = np.array([charge, charge], dtype=np.float32)
    assert tariff.format_array(a).tolist() == [even, even]
    assert tariff.format_array(a, ties="away").tolist() == [away, away]


@pytest.mark.parametrize(
    "w, d, error",
    [
        (10.0, 230, TypeError),
        (10, 230.5, TypeError),
        ("10", 230, TypeError),
        (None, 230, TypeError),
        (True, 230, TypeError),
        (10, np.True_, TypeError),  # NumPy's bool has an __index__, and is no integer either
        (np.bool_(False), 230, TypeError),
        (2**31, 230, OverflowError),
        (10, INT32_MIN - 1, OverflowError),
        (10**30, 230, OverflowError),
    ],
)
def test_price_refuses_what_is_not_a_job(w, d, error):
    with pytest.raises(error, match="^[wd] "):
        tariff.price(w, d)
    with pytest.raises(error, match="^[wd] "):
        tariff.text(w, d)


@pytest.mark.parametrize(
    "charge, kwargs, error",
    [
        ("1372.00", {}, TypeError),
        (None, {}, TypeError),
        (0.1, {}, ValueError),  # a binary64 value that is no float32 charge
        (2**60 + 1, {}, ValueError),
        (1.5, {"ties": "up"}, ValueError),
        (1.5, {"ties": "even\0"}, ValueError),
        (np.True_, {}, TypeError),
    ],
)
def test_format_refuses_what_is_not_a_charge(charge, kwargs, error):
    with pytest.raises(error):
        tariff.format(charge, **kwargs)
    if "ties" in kwargs:  # the same rule names as text's
        with pytest.raises(error):
            tariff.text(10, 230, **kwargs)


def test_arrays_equal_the_scalar_calls():
    rng = np.random.default_rng(7)
    n = 300_000
    # Every magnitude: random bit lengths, both signs, d around the rows.
    w = (rng.integers(0, 2**31, n) >> rng.integers(0, 31, n)) * rng.choice([-1, 1], n)
    d = np.where(rng.random(n) < 0.5, rng.integers(-200, 2500, n), rng.integers(INT32_MIN, INT32_MAX, n, endpoint=True))
    charges = tariff.price_array(w, d)
    assert charges.dtype == np.float32 and charges.shape == (n,)
    texts = tariff.format_array(charges)
    picks = rng.choice(n, 20_000, replace=False)
    for i in picks:
        c = tariff.price(int(w[i]), int(d[i]))
        if c is None:
            assert np.isnan(charges[i])
        else:
            assert bits_of(charges[i]) == bits_of(c)
            assert texts[i] == tariff.format(c)
    assert np.isnan(charges).sum() > 0
    # The whole array against the program, line by line.
    jobs = "".join(f"{a} {b}\n" for a, b in zip(w.tolist(), d.tolist()))
    out = subprocess.run([os.environ["TARIFF_BATCH_EXE"]], input=jobs, capture_output=True, text=True, check=True)
    written = np.where(np.isnan(charges), "", texts)
    assert out.stdout.split("\n")[:-1] == written.tolist()


def test_arrays_from_pandas_and_in_any_shape():
    frame = pd.DataFrame({"w": [10, 3, 10], "d": [230, 100, -50]})
    charges = tariff.price_array(frame["w"], frame["d"])
    assert tariff.format_array(charges[:2]).tolist() == ["1372.00", "650.00"]
    assert np.isnan(charges[2])
    grid = tariff.price_array(np.full((2, 3), 10, dtype=np.int8), np.full((2, 3), 230, dtype=np.uint16))
    assert grid.shape == (2, 3)
    assert tariff.format_array(grid).tolist() == [["1372.00"] * 3] * 2
    assert tariff.price_array([], []).shape == (0,)
    assert tariff.format_array(np.array([], dtype=np.float32)).shape == (0,)


@pytest.mark.parametrize(
    "w, d, error, message",
    [
        ([1.0, 2.0], [1, 2], TypeError, "w must hold integers"),
        ([1, 2], ["1", "2"], TypeError, "d must hold integers"),
        ([1, 2, 3], [1, 2], ValueError, "same shape"),
        (np.array([1, 2**31], dtype=np.int64), [1, 2], OverflowError, r"w\[1\] = 2147483648"),
        ([1, 2, 3], np.array([0, 0, 2**32], dtype=np.uint64), OverflowError, r"d\[2\] = 4294967296"),
        ([1, 2], np.array([INT32_MIN - 1, 0], dtype=np.int64), OverflowError, r"d\[0\]"),
        (pd.array([1, None], dtype="Int64"), [1, 2], ValueError, r"w\[1\] is missing"),
        ([1, 2], pd.Series([5, None, 7], dtype="Int32")[:2], ValueError, r"d\[1\] is missing"),
        ([2**70], [1], OverflowError, r"w\[0\] = 1180591620717411303424"),
        ([1, 2], [1, -(2**70)], OverflowError, r"d\[1\]"),
        ([1, None], [1, 2], TypeError, r"w must hold integers, not object \(w\[1\] = None\)"),
        ([True, 2], [1, 2], TypeError, "w must hold integers"),
        (np.ma.masked_array([10, 3], mask=[False, True]), [230, 100], TypeError, "w is a masked array"),
    ],
)
def test_price_array_refuses_what_is_not_jobs(w, d, error, message):
    with pytest.raises(error, match=message):
        tariff.price_array(w, d)


def test_nullable_and_big_endian_arrays_are_priced():
    w = pd.Series([10, 3], dtype="Int64")
    d = pd.array([230, 100], dtype="Int32")
    assert tariff.format_array(tariff.price_array(w, d)).tolist() == ["1372.00", "650.00"]
    big = np.array([1372.0, 0.125], dtype=">f4")
    assert tariff.format_array(big).tolist() == ["1372.00", "0.12"]
    assert tariff.format_array(np.array([0.125], dtype=">f8"), ties="away").tolist() == ["0.13"]
    assert tariff.price_array(np.array([10], dtype=">i4"), np.array([230], dtype=">i8")).tolist() == [1372.0]


def test_format_array_while_another_thread_changes_it():
    # The texts are measured, then written; a value that grows longer in
    # between must never write past its slot. Old or new texts are both fine.
    a = np.full(1_000_000, 1.0, dtype=np.float32)
    done = threading.Event()

    def flip():
        while not done.is_set():
            a[-1] = np.float32(-3.4e38)
            a[-1] = np.float32(1.0)

    t = threading.Thread(target=flip)
    t.start()
    try:
        for _ in range(20):
            texts = tariff.format_array(a)
            assert texts.shape == a.shape and texts[0] == "1.00"
            assert texts[-1] in ("1.00", tariff.format(np.float32(-3.4e38)))
    finally:
        done.set()
        t.join()


def test_format_array_refuses_what_is_not_charges():
    with pytest.raises(TypeError, match="float32"):
        tariff.format_array(np.array([1, 2]))
    with pytest.raises(ValueError, match=r"charges\[1\]"):
        tariff.format_array(np.array([1.5, 0.1]))
    assert tariff.format_array(np.array([1.5, np.nan])).tolist() == ["1.50", "nan"]
    with pytest.raises(ValueError, match="ties"):
        tariff.format_array(np.array([1.5], dtype=np.float32), ties="odd")
    with pytest.raises(TypeError, match="charges is a masked array"):
        tariff.format_array(np.ma.masked_array([1.5, 2.5], mask=[True, False], dtype=np.float32))


@pytest.mark.parametrize(
    "call",
    [
        lambda ties: tariff.format(1.5, ties=ties),
        lambda ties: tariff.format_array(np.array([1.5], dtype=np.float32), ties=ties),
        lambda ties: tariff.format_array(np.array([], dtype=np.float32), ties=ties),
    ],
    ids=["format", "format_array", "format_array of nothing"],
)
@pytest.mark.parametrize(
    "ties, error, message",
    [
        (None, TypeError, 'ties must be "even" or "away", not None$'),
        (b"even", TypeError, "not bytes$"),  # as str methods refuse bytes
        (1, TypeError, "not int$"),
        ("a\nb", ValueError, r"not 'a\\nb'$"),  # one line: the repr, not a raw newline
        ("even\r", ValueError, r"not 'even\\r'$"),
        ("\ud800", ValueError, r"not '\\ud800'$"),  # no UTF-8 for a lone surrogate
    ],
)
def test_a_tie_rule_must_be_a_named_rule(call, ties, error, message):
    with pytest.raises(error, match=message):
        call(ties)


@pytest.mark.parametrize(
    "nan",
    [np.float32("nan"), -np.float32("nan"), np.array(0x7FC12345, dtype=np.uint32).view(np.float32)],
    ids=["nan", "negative", "payload"],
)
def test_format_array_writes_nan_as_documented(nan):
    a = np.array([nan, 1.5], dtype=np.float32)
    assert tariff.format_array(a).tolist() == ["nan", "1.50"]
    assert tariff.format(nan) == "nan"
    assert "NaN" in tariff.format_array.__doc__ and "'nan'" in tariff.format_array.__doc__


def test_version_and_documentation():
    assert re.fullmatch(r"\d+\.\d+\.\d+", tariff.__version__)
    for f in (tariff.price, tariff.format, tariff.price_array, tariff.format_array):
        assert f.__doc__ and len(f.__doc__) > 80



# Reconciling stored figures: check_frame against tariff-batch --check.

# A stored figure as a spreadsheet or an export may hold it, with its class
# and amount read off the rules of an amount: blanks around it dropped, an
# optional sign, digits plain or grouped in threes, one or two decimals.
BIG = "1701411834604692317316873037158841057.27"  # 2**127 - 1 cents, the largest amount
WRITINGS = [
    # w, d, stored, decimal_comma, class, stored amount
    (10, 230, "1372.00", False, "as written", "1372.00"),
    (10, 230, " 1372.00", False, "as written", "1372.00"),  # blanks around a field are no part of it
    (10, 230, "1372.00\t", False, "as written", "1372.00"),
    (10, 230, "1372", False, "same amount", "1372.00"),
    (10, 230, "1,372.00", False, "same amount", "1372.00"),
    (10, 230, "1372.0", False, "same amount", "1372.00"),
    (10, 230, "+001372", False, "same amount", "1372.00"),
    (10, 230, "1372.5", False, "different amount", "1372.50"),
    (10, 230, "1372.01", False, "different amount", "1372.01"),
    (10, 230, "-1372.00", False, "different amount", "-1372.00"),
    (10, 230, "1372.001", False, "not an amount", None),  # three decimals are never rounded
    (10, 230, "1372.", False, "not an amount", None),
    (10, 230, "1,37,2.00", False, "not an amount", None),
    (10, 230, "1372 .00", False, "not an amount", None),
    (10, 230, "$1372.00", False, "not an amount", None),
    (10, 230, "1.372,00", False, "not an amount", None),  # the other convention is never guessed
    (10, 230, "1.372,00", True, "same amount", "1372.00"),
    (10, 230, "1372,5", True, "different amount", "1372.50"),
    (10, 230, "1,372.00", True, "not an amount", None),
    (10, 230, "abc", False, "not an amount", None),
    (10, 230, "", False, "not an amount", None),  # nothing where a charge exists
    (10, 230, "   ", False, "not an amount", None),
    (10, 230, None, False, "not an amount", None),
    (10, 230, np.nan, False, "not an amount", None),  # missing, as pandas has it
    (10, 230, pd.NA, False, "not an amount", None),
    (10, 230, "\ud800", False, "not an amount", None),  # no UTF-8 for it, still a figure
    (10, 230, "1" * 70, False, "not an amount", None),
    (10, 230, "0" * 57 + "1372.00", False, "same amount", "1372.00"),  # 64 bytes, a figure's room
    (10, 230, "0" * 58 + "1372.00", False, "not an amount", None),  # longer: never an amount
    (10, 230, BIG, False, "different amount", BIG),
    (10, 230, "-" + BIG, False, "different amount", "-" + BIG),  # a difference beyond 128 bits of cents
    (10, 230, "1" + BIG, False, "not an amount", None),  # beyond 128 bits of cents
    (10, -50, None, False, "as written", None),  # no row, nothing written
    (10, -50, "", False, "as written", None),
    (10, -50, "0.00", False, "different amount", "0.00"),
    (-15, 0, "0.00", False, "as written", "0.00"),
    (-15, 0, "-0.00", False, "as written", "0.00"),  # the C run-time writes the sign of this zero
    (10, 230, "-0.00", False, "different amount", "0.00"),
    (8197, 306, "1431629.12", False, "as written", "1431629.12"),  # a tie: to even
    (8197, 306, "1431629.13", False, "as written", "1431629.13"),  # away from zero
    (8197, 306, "1,431,629.13", False, "same amount", "1431629.13"),
    (8197, 306, "1.431.629,13", True, "same amount", "1431629.13"),
    (8197, 306, "1431629.125", False, "not an amount", None),
    (-8993, 321, "-1633019.63", False, "as written", "-1633019.63"),
    (-8993, 321, "-1633019.6", False, "different amount", "-1633019.60"),
    (710600213, 342195348, "109,423,861,052,735,488", False, "same amount", "109423861052735488.00"),
]


def rule_text(w, d, ties):
    """What a rule writes for the job, by the scalar calls; None for no row."""
    c = tariff.price(w, d)
    return None if c is None else tariff.format(c, ties=ties)


@pytest.mark.parametrize("w, d, stored, decimal_comma, kind, amount", WRITINGS)
def test_check_frame_classes_each_writing(w, d, stored, decimal_comma, kind, amount):
    frame = pd.DataFrame({"w": [w], "d": [d], "stored": pd.Series([stored], dtype=object)})
    for ties in ("even", "away"):
        row = tariff.pandas.check_frame(frame, "w", "d", "stored", ties=ties, decimal_comma=decimal_comma).frame.iloc[0]
        assert row["figure_class"] == kind
        assert row["stored_amount"] == (None if amount is None else Decimal(amount))
        assert row["ties_to_even"] == rule_text(w, d, "even")
        assert row["ties_away_from_zero"] == rule_text(w, d, "away")
        # recomputed - stored, exactly; what is not an amount counts as 0.
        with decimal.localcontext(decimal.Context(prec=100)):
            expected = Decimal(rule_text(w, d, ties) or 0) - Decimal(amount or 0)
        assert type(row["difference"]) is Decimal and row["difference"] == expected
        assert row["difference"].as_tuple().exponent == -2  # two decimals, as written out


def write_export(frame, path):
    frame[["w", "d", "stored"]].to_csv(path, index=False)
    return path


def batch_check(path, ties, decimal_comma, *more):
    args = [os.environ["TARIFF_BATCH_EXE"], "--check", "--csv", "--stored=stored", f"--ties={ties}", *more]
    return subprocess.run(args + (["--decimal-comma"] if decimal_comma else []) + [str(path)],
                          capture_output=True, text=True, check=False)


def writings_frame():
    stored = [s for _, _, s, *_ in WRITINGS if not (isinstance(s, str) and "\ud800" in s)]  # no such CSV
    jobs = [(w, d) for w, d, s, *_ in WRITINGS if not (isinstance(s, str) and "\ud800" in s)]
    return pd.DataFrame({"w": [w for w, _ in jobs], "d": [d for _, d in jobs], "stored": pd.Series(stored, dtype=object)})


SUMMARY_FRAMES = {
    "writings": writings_frame(),
    "as tariff writes": pd.DataFrame({"w": [10, 3, 10], "d": [230, 100, -50], "stored": ["1372.00", "650.00", None]}),
    "ties to even": pd.DataFrame({"w": [8197, -8993, 10], "d": [306, 321, 230],
                                  "stored": ["1431629.12", "-1,633,019.62", "1372"]}),
    "nothing": pd.DataFrame({"w": pd.Series([], dtype=np.int64), "d": pd.Series([], dtype=np.int64),
                             "stored": pd.Series([], dtype=object)}),
    "beyond 128 bits": pd.DataFrame({"w": [10, 10, 10], "d": [230, 230, 230], "stored": [BIG, "0.01", "-" + BIG]}),
    "back from beyond": pd.DataFrame({"w": [10, 10], "d": [230, 230], "stored": ["-" + BIG, "-" + BIG]}),
    "comma, as written": pd.DataFrame({"w": [10], "d": [230], "stored": ["1372.00"]}),
}


@pytest.mark.parametrize("name", SUMMARY_FRAMES)
@pytest.mark.parametrize("ties", ["even", "away"])
@pytest.mark.parametrize("decimal_comma", [False, True])
def test_check_frame_summary_is_tariff_batchs(name, ties, decimal_comma, tmp_path):
    frame = SUMMARY_FRAMES[name]
    result = tariff.pandas.check_frame(frame, "w", "d", "stored", ties=ties, decimal_comma=decimal_comma)
    out = batch_check(write_export(frame, tmp_path / "export.csv"), ties, decimal_comma, "--tally-only")
    assert result.summary == out.stdout
    assert result.passed == (out.returncode == 0)
    assert result.records == len(frame)


def random_writings(rng, n, decimal_comma):
    """Jobs and stored figures as exports hold them: each rule's text, the
    same amounts written otherwise, amounts off by a little or by much,
    text, nothing."""
    w = rng.integers(-20_000, 20_000, n)
    d = rng.integers(-100, 5_000, n)
    w[:4], d[:4] = [8197, -8993, -15, 10], [306, 321, 0, -50]
    charges = tariff.price_array(w, d)
    texts = [tariff.format_array(charges, ties=t).tolist() for t in ("even", "away")]
    stored = []
    for i in range(n):
        text = "" if np.isnan(charges[i]) else texts[rng.integers(2)][i]
        whole, _, cents = text.partition(".")
        grouped = f"{int(whole):,}" if whole else whole
        if decimal_comma:
            grouped = grouped.replace(",", ".")
        point = "," if decimal_comma else "."
        choices = [
            text, text, f" {text}\t", f"{grouped}{point}{cents}" if text else "", f"{whole}{point}{cents[:1]}" if text else "",
            f"{whole}" if cents == "00" else text, f"+0{text}" if text and text[0] != "-" else text,
            f"{whole}{point}{int(cents or 0) + 1:02d}" if text else f"1{point}00",
            "".join(str(k) for k in rng.integers(0, 10, 30)) + point + "07",  # totals beyond 64 bits of cents
            "-0.00", "n/a", "", None, f"{text}0",
        ]
        stored.append(choices[rng.integers(len(choices))])
    return pd.DataFrame({"w": w, "d": d, "stored": pd.Series(stored, dtype=object)})


@pytest.mark.parametrize("ties, decimal_comma", [("even", False), ("away", False), ("away", True)])
def test_check_frame_on_random_records_is_tariff_batch(ties, decimal_comma, tmp_path):
    rng = np.random.default_rng(33)
    frame = random_writings(rng, 3_000, decimal_comma)
    result = tariff.pandas.check_frame(frame, "w", "d", "stored", ties=ties, decimal_comma=decimal_comma)
    mismatches = tmp_path / "mismatches.csv"
    out = batch_check(write_export(frame, tmp_path / "export.csv"), ties, decimal_comma, "--tally-only",
                      f"--mismatches={mismatches}")
    assert result.summary == out.stdout
    assert result.passed == (out.returncode == 0)
    for kind in ("as written", "same amount", "different amount", "not an amount"):
        assert (result.frame["figure_class"] == kind).any(), kind  # the records reach every class
    # Each differing record as tariff-batch lists it: its line (the
    # header is line 1), its amount, both rules' texts, the difference.
    listed = pd.read_csv(mismatches, dtype=str, keep_default_na=False)
    rows = result.frame[result.frame["figure_class"] >= "different amount"]
    # The file writes figures in the export's convention: 1372,50 with a
    # decimal comma.
    mark = "," if decimal_comma else "."
    as_text = lambda v: "" if v is None else str(v).replace(".", mark)  # noqa: E731
    assert listed["line"].tolist() == [str(i + 2) for i in rows.index]
    assert listed["stored_amount"].tolist() == [as_text(v) for v in rows["stored_amount"]]
    assert listed["ties_to_even"].tolist() == [as_text(v) for v in rows["ties_to_even"]]
    assert listed["ties_away_from_zero"].tolist() == [as_text(v) for v in rows["ties_away_from_zero"]]
    difference = "difference_ties_to_even" if ties == "even" else "difference_ties_away_from_zero"
    assert listed[difference].tolist() == [as_text(v) for v in rows["difference"]]
    # The totals are the summary's, and the rows' to the cent (beyond the
    # 28 digits of Decimal's default context).
    assert f"stored total: {result.stored_total}\n" in result.summary
    assert len(str(result.stored_total)) > 30
    with decimal.localcontext(decimal.Context(prec=100)):
        assert result.stored_total == sum((v for v in result.frame["stored_amount"] if v is not None), Decimal(0))
        assert result.difference_total == sum(result.frame["difference"], Decimal(0))


def test_check_frame_keeps_the_frame_and_adds_its_columns():
    frame = pd.DataFrame({"job": ["A1", "A2", "A3"], "w": [10, 8197, 10], "d": [230, 306, -50],
                          "legacy": ["1,372.00", "1431629.13", None]}, index=["x", "y", "x"])
    before = frame.copy()
    checked = tariff.pandas.check_frame(frame, "w", "d", "legacy", ties="away").frame
    pd.testing.assert_frame_equal(frame, before)  # a copy: the caller's frame is as it was
    assert list(checked.columns) == list(frame.columns) + list(tariff.pandas.CHECK_COLUMNS)
    pd.testing.assert_frame_equal(checked[list(frame.columns)], frame)
    assert list(checked["figure_class"].cat.categories) == list(tariff.pandas.FIGURE_CLASSES)
    assert checked["figure_class"].cat.ordered
    assert checked["figure_class"].tolist() == ["same amount", "as written", "as written"]
    assert checked["ties_to_even"].tolist() == ["1372.00", "1431629.12", None]
    assert checked["difference"].tolist() == [Decimal("0.00"), Decimal("0.00"), Decimal("0.00")]


@pytest.mark.parametrize("dtype", [object, "string", "category"])
def test_check_frame_reads_any_column_of_text(dtype):
    frame = pd.DataFrame({"w": [10, 10, 10], "d": [230, 230, -50],
                          "stored": pd.Series(["1,372.00", None, None], dtype=dtype)})
    result = tariff.pandas.check_frame(frame, "w", "d", "stored")
    assert result.frame["figure_class"].tolist() == ["same amount", "not an amount", "as written"]
    assert result.frame["stored_amount"].tolist() == [Decimal("1372.00"), None, None]


def test_check_frame_reads_a_column_of_nothing():
    # An export whose figures are all empty reads as float64 NaN: nothing
    # there was written as a number, so nothing is refused.
    frame = pd.DataFrame({"w": [10, 10], "d": [230, -50], "stored": [np.nan, np.nan]})
    result = tariff.pandas.check_frame(frame, "w", "d", "stored")
    assert result.frame["figure_class"].tolist() == ["not an amount", "as written"]


JOBS3 = pd.DataFrame({"w": [10, 3, 10], "d": [230, 100, -50]})


@pytest.mark.parametrize(
    "frame, kwargs, error, message",
    [
        (JOBS3.assign(stored=[1372.0, np.nan, 650.0]), {}, TypeError,
         r"^column 'stored' at row 0 = 1372\.0 is float, not str: .*dtype=\{'stored': str\}, keep_default_na=False"),
        (JOBS3.assign(stored=["1372.00", None, 650]), {}, TypeError, r"^column 'stored' at row 2 = 650 is int, not str"),
        (JOBS3.assign(stored=["1372.00", b"650.00", None]), {}, TypeError, r"^column 'stored' at row 1 = b'650.00' is bytes"),
        (JOBS3.assign(stored=[Decimal("1372.00"), None, None]), {}, TypeError, r"^column 'stored' at row 0 = Decimal"),
        (JOBS3.assign(stored="1"), {"ties": "odd"}, ValueError, r"^ties must be .* not 'odd'$"),
        (JOBS3.assign(stored="1"), {"ties": None}, TypeError, r'^ties must be "even" or "away", not None$'),
        (JOBS3.assign(stored="1"), {"decimal_comma": "yes"}, TypeError, r"^decimal_comma must be True or False, not str"),
        (JOBS3.assign(stored="1", difference=0), {}, ValueError, r"^'difference' is already a column of the frame"),
        (JOBS3.assign(stored="1", figure_class=0), {}, ValueError, r"^'figure_class' is already a column"),
        (JOBS3.assign(stored="1"), {"stored": "w"}, ValueError, r"^stored='w' is the column of w"),
        (pd.concat([JOBS3.assign(stored="1"), JOBS3.assign(stored="1")[["stored"]]], axis=1), {}, ValueError,
         r"^the frame has 2 columns named 'stored' \(stored\)"),
        (JOBS3.assign(stored="1"), {"stored": "legacy"}, KeyError, "legacy"),
        (JOBS3.assign(stored="1", w=[10, 2**31, 1]), {}, OverflowError, r"^column 'w' at row 1 = 2147483648 is outside"),
    ],
)
def test_check_frame_refuses(frame, kwargs, error, message):
    before = frame.copy()
    kwargs = {"stored": "stored", **kwargs}
    with pytest.raises(error, match=message):
        tariff.pandas.check_frame(frame, "w", "d", kwargs.pop("stored"), **kwargs)
    pd.testing.assert_frame_equal(frame, before)


@pytest.mark.parametrize("module", [tariff, tariff.pandas], ids=lambda m: m.__name__)
def test_docstring_examples_run(module):
    results = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert results.attempted > 0 and results.failed == 0


# CSV exports file to file: tariff.price_csv and tariff.check_csv against
# tariff-batch --csv and --check --csv on the same bytes.

BATCH = os.environ.get("TARIFF_BATCH_EXE", "")


def run_batch(args, source):
    return subprocess.run([BATCH, *args, os.fspath(source)], capture_output=True)


def random_export(rng, rows, *, delimiter=",", header=True, crlf_share=0.5, last_line_end=True):
    """An export of quoted names (delimiters, quotes and line ends inside),
    mixed LF and CRLF, jobs over every magnitude, some with no row."""
    def name():
        s = "".join(rng.choice(list(f"ab {delimiter}\"\r\né0")) for _ in range(rng.randrange(0, 9)))
        return '"' + s.replace('"', '""') + '"'
    lines = []
    if header:
        lines.append(delimiter.join(["id", "name", "w", "d", "note"]))
    for i in range(rows):
        w = (rng.getrandbits(31) >> rng.randrange(31)) * rng.choice((-1, 1))
        d = rng.randrange(-100, 6000) if rng.random() < 0.9 else rng.getrandbits(31)
        lines.append(delimiter.join([str(i), name(), str(w), f'"{d}"' if rng.random() < 0.2 else str(d), ""]))
    ends = ["\r\n" if rng.random() < crlf_share else "\n" for _ in lines]
    text = "".join(line + end for line, end in zip(lines, ends))
    if not last_line_end:
        text = text[: -len(ends[-1])]
    return text.encode()


class Trickle(io.RawIOBase):
    """A binary stream that gives at most `most` bytes a read, so that
    records arrive cut anywhere."""

    def __init__(self, data, most):
        self.data, self.at, self.most = data, 0, most

    def readable(self):
        return True

    def readinto(self, b):
        n = min(len(b), self.most, len(self.data) - self.at)
        b[:n] = self.data[self.at : self.at + n]
        self.at += n
        return n


def sources(kind, path, data):
    if kind == "str":
        return str(path)
    if kind == "pathlib":
        return path
    if kind == "bytes":
        return os.fsencode(path)
    if kind == "open":
        return open(path, "rb")
    if kind == "bytesio":
        return io.BytesIO(data)
    return io.BufferedReader(Trickle(data, 7), 16)


CSV_OPTIONS = [
    ({}, []),
    ({"ties": "away", "charge": "total"}, ["--ties=away", "--charge-column=total"]),
    ({"delimiter": ";", "w": 3, "d": "d"}, ["--delimiter=;", "--w=3", "--d=d"]),
    ({"delimiter": "tab"}, ["--delimiter=tab"]),
    ({"header": False, "w": 3, "d": 4}, ["--no-header", "--w=3", "--d=4"]),
]


@pytest.mark.parametrize("kind", ["str", "pathlib", "bytes", "open", "bytesio", "trickle"])
@pytest.mark.parametrize("kwargs, flags", CSV_OPTIONS)
def test_price_csv_writes_tariff_batchs_bytes(tmp_path, kind, kwargs, flags):
    import random

    rng = random.Random(hash((kind, tuple(flags))) & 0xFFFF)
    delimiter = {"tab": "\t"}.get(kwargs.get("delimiter", ","), kwargs.get("delimiter", ","))
    data = random_export(rng, 300, delimiter=delimiter, header=kwargs.get("header", True),
                         last_line_end=rng.random() < 0.5)
    path = tmp_path / "export.csv"
    path.write_bytes(data)
    expected = run_batch(["--csv", *flags], path)
    assert expected.returncode == 0, expected.stderr
    source = sources(kind, path, data)
    target = tmp_path / "priced.csv"
    done = tariff.price_csv(source, target, **kwargs)
    assert target.read_bytes() == expected.stdout
    assert done["bytes"] == len(data) and done["written"] == len(expected.stdout)
    # a file object target gets the same bytes
    out = io.BytesIO()
    tariff.price_csv(sources(kind, path, data) if kind not in ("str", "pathlib", "bytes") else source, out, **kwargs)
    assert out.getvalue() == expected.stdout
    assert sorted(os.listdir(tmp_path)) == ["export.csv", "priced.csv"]  # no temporary file left


@pytest.mark.parametrize("most", [1 << 16, (1 << 20) + 2, 999_983])
def test_price_csv_across_blocks(tmp_path, most):
    # Several MiB: records cut at every block's end, carried to the next;
    # reads of odd sizes cut them elsewhere too.
    import random

    data = random_export(random.Random(most), 120_000)
    assert len(data) > 3 << 20
    path = tmp_path / "export.csv"
    path.write_bytes(data)
    expected = run_batch(["--csv"], path).stdout
    out = io.BytesIO()
    tariff.price_csv(io.BufferedReader(Trickle(data, most), most), out)
    assert out.getvalue() == expected
    tariff.price_csv(path, tmp_path / "priced.csv")
    assert (tmp_path / "priced.csv").read_bytes() == expected


BAD_EXPORTS = [
    pytest.param(b"w,d\n10,230\n10,x\n", id="not a number"),
    pytest.param(b"w,d\n10,230\n1,2,3\n", id="another width"),
    pytest.param(b"a,b\n10,230\n", id="no column w"),
    pytest.param(b'w,d\n10,230\n"10,230\n', id="unclosed quote"),
    pytest.param(b"w,d\n10,230\n\n10,230\n", id="blank line"),
    pytest.param(b"w,d,charge\n10,230,1\n", id="charge taken"),
    pytest.param(b"w,d\r10,230\r", id="CR line ends"),
    pytest.param(b"w,d\n10,230\n10,2147483648\n", id="beyond int32"),
    # Longer than a block: the record-too-long check of the block loop.
    pytest.param(b'w,d\n10,"' + b"x" * (1 << 20) + b'"\n', id="record too long"),
    # Several blocks before it: the line counted across blocks.
    pytest.param(b"w,d\n" + b"10,230\n" * 200_000 + b"10,23a\n", id="after blocks"),
]


@pytest.mark.parametrize("data", BAD_EXPORTS)
def test_price_csv_errors_are_tariff_batchs(tmp_path, data):
    path = tmp_path / "bad export.csv"
    path.write_bytes(data)
    expected = run_batch(["--csv"], path)
    assert expected.returncode == 1
    message = expected.stderr.decode().removeprefix("tariff-batch: ").rstrip("\n")
    target = tmp_path / "priced.csv"
    target.write_bytes(b"before")
    with pytest.raises(ValueError) as error:
        tariff.price_csv(str(path), target)
    assert str(error.value) == message
    assert target.read_bytes() == b"before"  # left as it was, never half written
    assert sorted(os.listdir(tmp_path)) == ["bad export.csv", "priced.csv"]
    # A stream is "<stream>"; what came before the bad record is written, as tariff-batch writes it.
    out = io.BytesIO()
    with pytest.raises(ValueError) as error:
        tariff.price_csv(io.BytesIO(data), out)
    assert str(error.value) == message.replace(str(path), "<stream>", 1)
    assert out.getvalue() == expected.stdout


def test_price_csv_never_writes_onto_its_source(tmp_path):
    path = tmp_path / "export.csv"
    data = b"w,d\n10,230\n"
    path.write_bytes(data)
    os.link(path, tmp_path / "hard.csv")
    os.symlink(path, tmp_path / "soft.csv")
    for target in (path, str(path), tmp_path / "hard.csv", tmp_path / "soft.csv", tmp_path / "." / "export.csv"):
        with pytest.raises(ValueError, match="source"):
            tariff.price_csv(path, target)
    with open(path, "rb") as source, pytest.raises(ValueError, match="same file"):
        tariff.price_csv(source, tmp_path / "hard.csv")
    with open(tmp_path / "soft.csv", "r+b") as target, pytest.raises(ValueError, match="same file"):
        tariff.price_csv(path, target)
    assert path.read_bytes() == data


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"delimiter": '"'}, ValueError, "invalid delimiter"),
        ({"delimiter": "ab"}, ValueError, "invalid delimiter"),
        ({"delimiter": "é"}, ValueError, "invalid delimiter"),
        ({"w": 0}, ValueError, "numbered from 1"),
        ({"d": "00"}, ValueError, "numbered from 1"),
        ({"w": ""}, ValueError, "empty"),
        ({"w": 1.0}, TypeError, "column"),
        ({"header": False, "charge": "c"}, ValueError, "no header"),
        ({"charge": ""}, ValueError, "empty"),
        ({"ties": "up"}, ValueError, "ties"),
        ({"ties": None}, TypeError, "ties"),
        ({"header": 1}, TypeError, "bool"),
    ],
)
def test_price_csv_refuses_options(tmp_path, kwargs, error, message):
    path = tmp_path / "export.csv"
    path.write_bytes(b"w,d\n10,230\n")
    with pytest.raises(error, match=message):
        tariff.price_csv(path, tmp_path / "priced.csv", **kwargs)
    assert not (tmp_path / "priced.csv").exists()


def test_price_csv_refuses_text_mode_and_missing_files(tmp_path):
    path = tmp_path / "export.csv"
    path.write_bytes(b"w,d\n10,230\n")
    with open(path) as text, pytest.raises(TypeError, match="binary mode"):
        tariff.price_csv(text, tmp_path / "priced.csv")
    with open(tmp_path / "out.txt", "w") as text, pytest.raises(TypeError, match="binary mode"):
        tariff.price_csv(path, text)
    with pytest.raises(FileNotFoundError):
        tariff.price_csv(tmp_path / "missing.csv", tmp_path / "priced.csv")
    assert sorted(os.listdir(tmp_path)) == ["export.csv", "out.txt"]


def test_price_csv_releases_the_gil(tmp_path):
    # The engine waits on a pipe's read with the GIL released: this thread
    # then runs, and writes what it reads. Held, it would never run.
    fifo = tmp_path / "fifo.csv"
    os.mkfifo(fifo)
    results = []
    worker = threading.Thread(target=lambda: results.append(tariff.price_csv(fifo, tmp_path / "priced.csv")))
    worker.start()
    with open(fifo, "wb") as pipe:
        pipe.write(b"w,d\n10,230\n")
    worker.join(30)
    assert results and (tmp_path / "priced.csv").read_bytes() == b"w,d,charge\n10,230,1372.00\n"


def stored_export(rng, rows):
    figures = ["{:.2f}", "{:,.2f}", "{:.1f}", "{:.0f}", "NA", "", "{:.2f}1"]
    lines = ["job,w,d,legacy"]
    for i in range(rows):
        w, d = rng.randrange(-20000, 20000), rng.randrange(-100, 5000)
        charge = tariff.price(w, d)
        if charge is None or rng.random() < 0.05:
            figure = rng.choice(["", "NA"])
        else:
            f = rng.choice(figures)
            figure = f.format(charge) if "{" in f else f
            if rng.random() < 0.8:
                figure = tariff.format(charge, ties=rng.choice(["even", "away"]))
        lines.append(f'J{i},{w},{d},"{figure}"')
    return ("\n".join(lines) + "\n").encode()


@pytest.mark.parametrize(
    "kwargs, flags",
    [
        ({}, []),
        ({"ties": "away", "id": "job"}, ["--ties=away", "--id=job"]),
        ({"tally_only": True}, ["--tally-only"]),
        ({"decimal_comma": True, "w": 2, "d": 3}, ["--decimal-comma", "--w=2", "--d=3"]),
    ],
)
@pytest.mark.parametrize("kind", ["str", "bytesio"])
def test_check_csv_is_tariff_batch_check(tmp_path, kwargs, flags, kind):
    import random

    data = stored_export(random.Random(len(flags)), 3000)
    path = tmp_path / "export.csv"
    path.write_bytes(data)
    expected = run_batch(["--check", "--csv", "--stored=legacy", f"--mismatches={tmp_path / 'm.csv'}", *flags], path)
    assert expected.returncode in (0, 1), expected.stderr
    mismatches = io.BytesIO() if kind == "bytesio" else tmp_path / "mine.csv"
    checked = tariff.check_csv(sources(kind, path, data), stored=4, mismatches=mismatches, **kwargs)
    name = "<stream>" if kind == "bytesio" else str(path)
    assert checked.output.encode() == expected.stdout.replace(os.fsencode(path), name.encode())
    assert checked.frame is None
    assert checked.passed == (expected.returncode == 0)
    written = mismatches.getvalue() if kind == "bytesio" else mismatches.read_bytes()
    assert written == (tmp_path / "m.csv").read_bytes()
    # The totals as the summary states them.
    stated = dict(line.split(": ", 1) for line in checked.summary.splitlines() if ": " in line)
    assert Decimal(stated["stored total"]) == checked.stored_total
    assert Decimal(stated["difference, recomputed - stored"]) == checked.difference_total


def test_check_csv_errors_are_tariff_batchs(tmp_path):
    path = tmp_path / "export.csv"
    path.write_bytes(b"job,w,d,legacy\nA,10,230,1372.00\nB,10,x,1\n")
    expected = run_batch(["--check", "--csv", "--stored=legacy"], path)
    with pytest.raises(ValueError) as error:
        tariff.check_csv(path, stored="legacy", mismatches=tmp_path / "m.csv")
    assert str(error.value) == expected.stderr.decode().removeprefix("tariff-batch: ").rstrip("\n")
    assert sorted(os.listdir(tmp_path)) == ["export.csv"]
    with pytest.raises(ValueError, match="source"):
        tariff.check_csv(path, stored="legacy", mismatches=path)
