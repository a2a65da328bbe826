"""Pricing a pandas DataFrame: the charge's text, as tariff writes it, in a
column that to_csv writes as it is.

    >>> import pandas as pd
    >>> import tariff.pandas
    >>> jobs = pd.DataFrame({"w": [10, 10], "d": [230, -50]})
    >>> tariff.pandas.price_frame(jobs, charge=None).to_csv(index=False)
    'w,d,text\\n10,230,1372.00\\n10,-50,\\n'

A float column is written by pandas in its own shortest form (1372.0,
1.0942386e+17): figures to write out come from the text column.
"""

from __future__ import annotations

from collections.abc import Hashable
from typing import Any, Literal

import numpy as np

from . import _check_ties, _job_array, _price_jobs, format_array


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
