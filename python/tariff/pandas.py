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

from typing import Any, Literal

import numpy as np

from . import format_array, price_array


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
    hold integers in the signed 32-bit range, as price_array requires.
    """
    charges = price_array(df[w].to_numpy(), df[d].to_numpy())
    added: dict[str, Any] = {}
    if charge is not None:
        added[charge] = charges
    if text is not None:
        texts = format_array(charges, ties=ties).astype(object)
        texts[np.isnan(charges)] = None
        added[text] = texts
    return df.assign(**added)
