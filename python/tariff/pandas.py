"""Pricing a pandas DataFrame: the charge's text, as tariff writes it, in a
column that to_csv writes as it is.

    >>> import pandas as pd
    >>> import tariff.pandas
    >>> jobs = pd.DataFrame({"w": [10, 10], "d": [230, -50]})
    >>> tariff.pandas.price_frame(jobs, charge=None).to_csv(index=False)
    'w,d,text\\n10,230,1372.00\\n10,-50,\\n'

A float column is written by pandas in its own shortest form (1372.0,
1.0942386e+17): figures to write out come from the text column.

Reconciling the figures a legacy program stored with what tariff writes
is check_frame, which classes each figure and tallies them as
tariff-batch --check does.
"""

from __future__ import annotations

from collections.abc import Hashable
from typing import Any, Literal

from . import _require

_require("tariff.pandas", ("numpy", "pandas"), "'tariff[pandas]'", "python3-pandas")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from pandas.api.types import infer_dtype  # noqa: E402

from . import _tariff  # noqa: E402
from ._array import _check_ties, _job_array, _price_jobs, format_array  # noqa: E402
from ._check import CheckResult, _result  # noqa: E402


def price_frame(
    df: Any,
    w: str = "w",
    d: str = "d",
    charge: str | None = "charge",
    *,
    text: str | None = "text",
    ties: Literal["even", "away"] = "even",
) -> Any:
    """Return a copy of df with the charges of columns w and d added.

    charge: the name of a float32 column of the charges, for arithmetic
    (NaN where no tariff row applies), or None for none. text: the name of
    a column of the texts tariff writes, for writing out (missing where no
    row applies, so that to_csv writes an empty field), with the tie rule
    ties ('even' or 'away'), or None for none. The columns w and d must
    hold integers in the signed 32-bit range, as price_array requires; an
    error names the column and the row (by position, from 0).

    Nothing of df is replaced: a charge or text name that is already a
    column of df (w and d too), both given the same name, or a column w or
    d that df holds twice, is a ValueError naming the column.
    """
    return _price_frame(df, w, d, charge, text, ties, "")


def _check_columns(df: Any, w: Any, d: Any, charge: Any, text: Any) -> None:
    columns = list(df.columns)
    for role, name in (("w", w), ("d", d), ("charge", charge), ("text", text)):
        if not isinstance(name, Hashable):  # a list would select or set several columns
            raise TypeError(f"{role} must be a column name, not {type(name).__name__}")
    for role, name in (("w", w), ("d", d)):
        if name not in columns:
            raise KeyError(name)
        if columns.count(name) > 1:
            raise ValueError(
                f"the frame has {columns.count(name)} columns named {name!r} ({role}); rename or drop all but one"
            )
    if charge is not None and charge == text:
        raise ValueError(f"charge and text are both {charge!r}; give the two columns two names")
    for role, name in (("charge", charge), ("text", text)):
        if name is None:
            continue
        if name in (w, d):
            raise ValueError(f"{role}={name!r} is an input column; name a new column for the {role}")
        if name in columns:
            raise ValueError(f"{role}={name!r} is already a column of the frame; name another, or drop it first")


def _price_frame(df: Any, w: Any, d: Any, charge: Any, text: Any, ties: Any, partition: str) -> Any:
    """price_frame, whose errors name a row as in `partition` (' of
    partition 3', from tariff.dask) or of the frame ('')."""
    _check_columns(df, w, d, charge, text)
    _check_ties(ties)  # also when text is None: a wrong rule is never ignored
    wa, da = (
        _job_array(f"column {c!r}", df[c], lambda i, c=c: f"column {c!r} at row {i}{partition}") for c in (w, d)
    )
    charges = _price_jobs(wa, da)
    out = df.copy()
    if charge is not None:
        out[charge] = charges
    if text is not None:
        texts = format_array(charges, ties=ties).astype(object)
        texts[np.isnan(charges)] = None
        out[text] = texts
    return out


# The classes of a stored figure, from the closest to the farthest: the
# engine's codes are their positions.
FIGURE_CLASSES = ("as written", "same amount", "different amount", "not an amount")
_CLASS_DTYPE = pd.CategoricalDtype(list(FIGURE_CLASSES), ordered=True)
# The columns check_frame adds, in order.
CHECK_COLUMNS = ("figure_class", "stored_amount", "ties_to_even", "ties_away_from_zero", "difference")


def check_frame(
    df: Any,
    w: str,
    d: str,
    stored: str,
    *,
    ties: Literal["even", "away"] = "even",
    decimal_comma: bool = False,
) -> CheckResult:
    """Reconcile the figures of column stored with the charges of columns w
    and d, as tariff-batch --check --csv --stored=STORED does an export.

    Returns a CheckResult: .frame is a copy of df with five columns added,
    .summary the tally tariff-batch writes for the same records, with its
    counts and totals as attributes, and .passed what its exit status
    says. The columns:

    - figure_class: an ordered Categorical of FIGURE_CLASSES. "as written":
      byte for byte what one of the rules writes (an empty figure where no
      tariff row applies, -0.00 where the C run-time writes the sign of
      zero); "same amount": the amount of one of the rules written
      otherwise (1372, 1,372.00, 001372.0); "different amount"; "not an
      amount": text, or an empty figure where a charge exists.
    - stored_amount: the figure's amount, a Decimal of two decimals, or
      None when it is not an amount.
    - ties_to_even, ties_away_from_zero: what each rule writes for the
      job; None where no row applies.
    - difference: the charge under ties minus the stored amount, a Decimal
      (a figure that is not an amount counts as 0, as in the totals).

    A figure is read as tariff-batch reads a field: blanks (spaces, tabs)
    around it are no part of it; an amount is an optional sign, digits,
    plain or grouped in threes by commas, and a point with one or two
    decimals; with decimal_comma=True, 1.372,50 instead. Nothing else is
    guessed at. The column must hold str; a missing value (None, NaN,
    pd.NA) is an empty figure. Any other value, such as the floats that
    read_csv makes of a column of numbers, is a TypeError naming the row:
    1372.0 has lost how the figure was written, and float64 holds few
    amounts exactly. Read exports with dtype={stored: str} and
    keep_default_na=False, so that a figure such as NA stays the text it
    is.

    Nothing of df is replaced: a column of df named as one of
    CHECK_COLUMNS, a column w, d or stored that df holds twice, or a stored
    column that is w or d, is a ValueError naming it. The columns w and d
    must hold integers in the signed 32-bit range, as price_array
    requires; an error names the column and the row (by position, from 0).
    The figures are judged by the engine of tariff-batch, with the GIL
    released; money is in exact cents throughout, no floating point.

    >>> import pandas as pd
    >>> import tariff.pandas
    >>> export = pd.DataFrame({
    ...     "w": [10, 10, 8197, 10, 10, 10],
    ...     "d": [230, 230, 306, 230, 230, -50],
    ...     "legacy": ["1372.00", "1,372", "1431629.13", "1372.50", "n/a", None],
    ... })
    >>> checked = tariff.pandas.check_frame(export, "w", "d", "legacy", ties="away")
    >>> checked.frame[["legacy", "figure_class", "stored_amount", "difference"]]
           legacy      figure_class stored_amount difference
    0     1372.00        as written       1372.00       0.00
    1       1,372       same amount       1372.00       0.00
    2  1431629.13        as written    1431629.13       0.00
    3     1372.50  different amount       1372.50      -0.50
    4         n/a     not an amount          None    1372.00
    5        None        as written          None       0.00
    >>> print(checked.summary, end="")
    records checked: 6
    written as tariff writes them: 3 (2 as ties to even writes, 3 as ties away from zero writes)
    the same amount, written differently: 1
    a different amount: 1
    not an amount: 1
    agreeing in amount with ties to even: 3
    agreeing in amount with ties away from zero: 4
    stored total: 1435745.63
    recomputed total, ties away from zero: 1437117.13
    difference, recomputed - stored: 1371.50
    differing figures, stored total: 1372.50
    differing figures, recomputed total: 2744.00
    differing figures, difference: 1371.50
    exact two-decimal ties, written differently by the two rules: 1 (0 agreeing with ties to even, 1 with ties away from zero)
    the stored ties follow ties away from zero (--ties=away)
    >>> checked.passed, checked.difference_total
    (False, Decimal('1371.50'))
    """
    frame, counts = _check_frame(df, w, d, stored, ties, decimal_comma, "", rows=True)
    return _result(frame, counts, ties)


def _check_names(df: Any, w: Any, d: Any, stored: Any) -> None:
    columns = list(df.columns)
    for role, name in (("w", w), ("d", d), ("stored", stored)):
        if not isinstance(name, Hashable):
            raise TypeError(f"{role} must be a column name, not {type(name).__name__}")
        if name not in columns:
            raise KeyError(name)
        if columns.count(name) > 1:
            raise ValueError(
                f"the frame has {columns.count(name)} columns named {name!r} ({role}); rename or drop all but one"
            )
    if stored in (w, d):
        raise ValueError(f"stored={stored!r} is the column of {'w' if stored == w else 'd'}; name the stored figures")
    for name in CHECK_COLUMNS:
        if name in columns:
            raise ValueError(
                f"{name!r} is already a column of the frame, and check_frame adds it; rename or drop it first"
            )


def _figures(values: Any, name: Any, partition: str) -> np.ndarray:
    """The stored figures as str, None where missing; anything else is
    refused, naming its row."""
    objects = np.asarray(values.to_numpy(dtype=object))
    missing = np.asarray(values.isna(), dtype=bool)
    # Most columns are all str: found without a loop in Python.
    if infer_dtype(objects, skipna=True) not in ("string", "empty"):
        for i, v in enumerate(objects):
            if not missing[i] and not isinstance(v, str):
                raise TypeError(
                    f"column {name!r} at row {i}{partition} = {v!r} is {type(v).__name__}, not str: read the stored "
                    f"figures as the text they are, e.g. pd.read_csv(..., dtype={{{name!r}: str}}, "
                    "keep_default_na=False); a number no longer says how it was written, and float64 holds few "
                    "amounts exactly"
                )
    return np.where(missing, None, objects)


def _check_frame(
    df: Any, w: Any, d: Any, stored: Any, ties: Any, decimal_comma: Any, partition: str, rows: bool
) -> tuple[Any, dict[str, Any]]:
    """The checked frame (None unless rows) and the tally as ints, whose
    errors name a row as in `partition` (' of partition 3') or of the
    frame ('')."""
    _check_names(df, w, d, stored)
    _check_ties(ties)
    if not isinstance(decimal_comma, (bool, np.bool_)):
        raise TypeError(f"decimal_comma must be True or False, not {type(decimal_comma).__name__}")
    wa, da = (
        _job_array(f"column {c!r}", df[c], lambda i, c=c: f"column {c!r} at row {i}{partition}") for c in (w, d)
    )
    checked = _tariff._check_figures(
        np.ascontiguousarray(wa, dtype=np.int32),
        np.ascontiguousarray(da, dtype=np.int32),
        _figures(df[stored], stored, partition),
        ties=ties,
        decimal_comma=bool(decimal_comma),
        rows=rows,
    )
    if not rows:
        return None, checked["counts"]
    out = df.copy()
    out["figure_class"] = pd.Categorical.from_codes(checked["class"].astype(np.int8), dtype=_CLASS_DTYPE)
    for name in CHECK_COLUMNS[1:]:
        out[name] = checked[name]
    return out, checked["counts"]
