"""Exact tariff charges: the same charge and the same text as the tariff
program, for every job, from Python and NumPy.

    >>> import tariff
    >>> tariff.price(10, 230)
    1372.0
    >>> tariff.format(tariff.price(10, 230))
    '1372.00'
    >>> tariff.price(10, -50) is None
    True
    >>> tariff.text(10, 230), tariff.text(10, -50)
    ('1372.00', '')

Charges are float32 values; Python's own binary64 arithmetic gets some of
them wrong, so price jobs here rather than with a formula. For arrays and
pandas Series, use price_array and format_array; for a Dask DataFrame,
tariff.dask.price_frame. A CSV export goes file to file through the engine
tariff-batch links with price_csv (its figures reconciled with check_csv),
and many exports across a Dask cluster with tariff.dask.price_csv_files.
"""

from __future__ import annotations

import importlib.util
import sys
from typing import Any, Literal

from . import _tariff
from ._check import CheckResult
from ._files import check_csv, price_csv
from ._tariff import format, price, text

__version__: str = _tariff.__version__
__all__ = ["price", "format", "text", "price_array", "format_array", "price_csv", "check_csv", "CheckResult", "__version__"]


def _missing(what: str, modules: str, pip: str, debian: str) -> ImportError:
    """The error for a function whose modules this interpreter lacks: which
    they are and how to get them, for this interpreter."""
    return ImportError(
        f"{what} needs {modules}, which this Python ({sys.executable}) cannot import: "
        f"pip install {pip}, or use Debian's /usr/bin/python3 with apt-get install {debian}"
    )


def _require(what: str, modules: tuple[str, ...], pip: str, debian: str) -> None:
    """Raise _missing's error when one of modules is not installed. Only
    absence is judged here: an installed module that fails to import
    raises its own error, which says more."""
    absent = [_NAMES.get(m, m) for m in modules if importlib.util.find_spec(m) is None]
    if absent:
        raise _missing(what, " and ".join([", ".join(absent[:-1]), absent[-1]] if absent[:-1] else absent), pip, debian)


_NAMES = {"numpy": "NumPy", "dask": "Dask"}  # as their projects write them


# NumPy is optional: price, format, price_csv and check_csv need only this
# package. Where NumPy is missing, the array functions still exist and say
# what they need when called, rather than import tariff failing.
if importlib.util.find_spec("numpy"):
    from ._array import format_array, price_array
else:

    def price_array(w: Any, d: Any) -> Any:
        raise _missing("tariff.price_array", "NumPy", "'tariff[array]' (or numpy)", "python3-numpy")

    def format_array(charges: Any, *, ties: Literal["even", "away"] = "even") -> Any:
        raise _missing("tariff.format_array", "NumPy", "'tariff[array]' (or numpy)", "python3-numpy")
