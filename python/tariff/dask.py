"""Pricing a Dask DataFrame across a cluster.

    >>> import dask.dataframe as dd
    >>> import tariff.dask
    >>> jobs = dd.read_csv("jobs-*.csv")                      # columns w and d
    >>> priced = tariff.dask.price_frame(jobs, charge=None)   # adds a column text
    >>> priced.to_csv("priced-*.csv", index=False)            # runs on the cluster

Each partition is priced where it lies, by tariff.pandas.price_frame: the
workers need this package, and nothing moves but the partitions. The text
column holds the figures as tariff writes them; a float32 charge column
(the default charge="charge") is for arithmetic, as pandas writes floats in
its own shortest form.
"""

from __future__ import annotations

from typing import Any, Literal

import numpy as np

from . import pandas as _pandas


def price_frame(
    ddf: Any,
    w: str = "w",
    d: str = "d",
    charge: str | None = "charge",
    *,
    text: str | None = "text",
    ties: Literal["even", "away"] = "even",
) -> Any:
    """Return ddf with the charges of columns w and d added, priced
    partition by partition: a float32 column `charge` (None for none) and
    a column `text` of the texts tariff writes (None for none), as
    tariff.pandas.price_frame adds them.

    The columns w and d must hold integers in the signed 32-bit range; a
    partition that does not raises the error price_array raises when the
    result is computed.
    """
    meta = ddf.dtypes.to_dict()
    if charge is not None:
        meta[charge] = np.dtype(np.float32)
    if text is not None:
        meta[text] = np.dtype(object)
    return ddf.map_partitions(_pandas.price_frame, w, d, charge, text=text, ties=ties, meta=meta)
