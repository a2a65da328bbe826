"""Pricing a Dask DataFrame across a cluster.

    >>> import dask.dataframe as dd
    >>> import tariff.dask
    >>> jobs = dd.read_csv("jobs-*.csv")            # columns w and d
    >>> priced = tariff.dask.price_frame(jobs)      # adds a float32 column charge
    >>> priced.to_csv("priced-*.csv")               # runs on the cluster

Each partition is priced where it lies, by price_array: the workers need
this package, and nothing moves but the partitions.
"""

from __future__ import annotations

from typing import Any

import numpy as np

from . import price_array


def _price_partition(df: Any, w: str, d: str, charge: str) -> Any:
    return df.assign(**{charge: price_array(df[w].to_numpy(), df[d].to_numpy())})


def price_frame(ddf: Any, w: str = "w", d: str = "d", charge: str = "charge") -> Any:
    """Return ddf with a float32 column `charge` holding each row's charge
    (NaN where no tariff row applies), priced partition by partition.

    The columns w and d must hold integers in the signed 32-bit range; a
    partition that does not raises the error price_array raises when the
    result is computed.
    """
    meta = {**ddf.dtypes.to_dict(), charge: np.dtype(np.float32)}
    return ddf.map_partitions(_price_partition, w, d, charge, meta=meta)
