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

check_frame reconciles stored figures as tariff.pandas.check_frame does,
with the tally of the whole frame.
"""

from __future__ import annotations

from typing import Any, Literal

import dask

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


def check_frame(
    ddf: Any,
    w: str,
    d: str,
    stored: str,
    *,
    ties: Literal["even", "away"] = "even",
    decimal_comma: bool = False,
) -> _pandas.CheckResult:
    """Reconcile the figures of column stored with the charges of columns w
    and d, as tariff.pandas.check_frame does, partition by partition.

    Returns a tariff.pandas.CheckResult whose .frame is ddf with the
    columns of tariff.pandas.check_frame added, lazily (map_partitions:
    computed where each partition lies, when it is used, for instance to
    write out the differing records), and whose summary, counts and totals
    are those of the whole frame, computed now: each partition is tallied
    where it lies, and only the tallies come back, summed exactly (counts
    and cents as Python ints) into the summary tariff-batch writes for the
    records of every partition in order. Persist ddf first if reading it
    twice costs much.

    The names, the tie rule and decimal_comma are checked as the graph is
    built; a bad value is an error as the partitions are tallied, naming
    the partition and the row within it (from 0). The totals are exact
    whatever the partitions: each partition's are summed as Python ints,
    and a total is beyond 128 bits of cents only when it is itself, as
    tariff-batch has it.
    """
    meta, nothing = _pandas._check_frame(ddf._meta, w, d, stored, ties, decimal_comma, "", rows=True)
    frame = ddf.map_partitions(_check_partition, w, d, stored, ties, decimal_comma, meta=meta)
    tallies = [
        dask.delayed(_tally_partition)(part, w, d, stored, ties, decimal_comma, f" of partition {i}")
        for i, part in enumerate(ddf.to_delayed())
    ]
    return _pandas._result(frame, _sum_tallies(nothing, dask.compute(*tallies)), ties)


def _check_partition(
    part: Any, w: Any, d: Any, stored: Any, ties: Any, decimal_comma: Any, partition_info: Any = None
) -> Any:
    where = "" if partition_info is None else f" of partition {partition_info['number']}"
    return _pandas._check_frame(part, w, d, stored, ties, decimal_comma, where, rows=True)[0]


def _tally_partition(part: Any, w: Any, d: Any, stored: Any, ties: Any, decimal_comma: Any, where: str) -> Any:
    # The tally alone: no Python object for any row.
    return _pandas._check_frame(part, w, d, stored, ties, decimal_comma, where, rows=False)[1]


def _sum_tallies(nothing: dict[str, Any], tallies: Any) -> dict[str, Any]:
    """The tally of every partition: counts and cents summed as Python
    ints, exactly."""
    total = dict(nothing)
    for tally in tallies:
        for key, value in tally.items():
            total[key] += value
    return total
