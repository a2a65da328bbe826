"""The package against the tariff program's answers: tables of jobs and
texts, the golden table of hard cases, random arrays against the scalar
calls, and every kind of bad argument."""

import os
import re
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest

import tariff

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
