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

    The names are checked here, as tariff.pandas.price_frame checks them:
    a column that would be replaced, a column w or d held twice, or a wrong
    tie rule is an error now, not when the result is computed. The columns
    w and d must hold integers in the signed 32-bit range; a partition that
    does not raises the error price_array raises when the result is
    computed, naming the partition and the row within it (from 0): the
    global row is unknown without counting every partition before it.
    """
    # The metadata is the pandas result for ddf's empty frame (_meta, which
    # dask has no public name for): the same checks now, the same dtypes,
    # duplicate columns kept.
    meta = _pandas._price_frame(ddf._meta, w, d, charge, text, ties, "")
    return ddf.map_partitions(_price_partition, w, d, charge, text, ties, meta=meta)


def _price_partition(part: Any, w: Any, d: Any, charge: Any, text: Any, ties: Any, partition_info: Any = None) -> Any:
    # Dask passes partition_info to a function that takes it.
    where = "" if partition_info is None else f" of partition {partition_info['number']}"
    return _pandas._price_frame(part, w, d, charge, text, ties, where)
