"""The array half of the package: jobs and charges as NumPy arrays.
Imported by tariff only where NumPy is installed, so that the scalar and
CSV functions work in a Python without it."""

from __future__ import annotations

from typing import Any, Callable, Literal

import numpy as np
import numpy.typing as npt

from . import _tariff

_INT32 = np.iinfo(np.int32)


def _index_of(a: np.ndarray, flat: int) -> Any:
    """The index in a of the element at flat in its C-order flattening."""
    return flat if a.ndim == 1 else tuple(int(i) for i in np.unravel_index(flat, a.shape))


def _bad_index(a: np.ndarray, bad: np.ndarray) -> Any:
    return _index_of(a, int(np.flatnonzero(bad)[0]))


def _refuse_masked(name: str, values: Any) -> None:
    # np.asarray drops a mask: its values would be priced as if unmasked.
    if isinstance(values, np.ma.MaskedArray):
        raise TypeError(
            f"{name} is a masked array; fill or drop its masked values first (numpy.ma.filled, .compressed())"
        )


# How an error names one value: w[1] for an array; a frame's column names
# its row instead (tariff.pandas).
_Where = Callable[[Any], str]


def _object_integers(name: str, at: _Where, values: Any, a: np.ndarray) -> np.ndarray:
    """Integers that arrive as objects: pandas' nullable integer dtypes
    (Int64, Int32, ...) and Python integers too large for int64."""
    dtype = getattr(values, "dtype", None)
    numpy_dtype = getattr(dtype, "numpy_dtype", None)
    if numpy_dtype is not None and numpy_dtype.kind in "iu" and hasattr(values, "isna"):
        missing = np.asarray(values.isna())
        if missing.any():
            raise ValueError(f"{at(_bad_index(a, missing))} is missing (<NA>); fill or drop missing values first")
        return np.asarray(values.to_numpy(dtype=numpy_dtype))
    for flat, v in enumerate(a.flat):
        if isinstance(v, (bool, np.bool_)) or not isinstance(v, (int, np.integer)):
            raise TypeError(f"{name} must hold integers, not object ({at(_index_of(a, flat))} = {v!r})")
        if not _INT32.min <= v <= _INT32.max:
            raise OverflowError(
                f"{at(_index_of(a, flat))} = {v} is outside the signed 32-bit range (-2147483648 to 2147483647)"
            )
    return a.astype(np.int64)


_is_bool = np.frompyfunc(lambda v: isinstance(v, (bool, np.bool_)), 1, 1)


def _refuse_bools(name: str, values: Any) -> None:
    # A list such as [True, 2] becomes int64 [1, 2]: a bool would be priced
    # as a number, where price(True, ...) refuses it. Arrays and Series carry
    # a dtype and are judged by it.
    if hasattr(values, "dtype"):
        return
    items = np.asarray(values, dtype=object)
    bools = _is_bool(items).astype(bool) if items.size else items.astype(bool)
    if bools.any():
        i = _bad_index(items, bools)
        raise TypeError(f"{name} must hold integers, not bool ({name}[{i}] = {items[i]!r})")


def _job_array(name: str, values: Any, at: _Where | None = None) -> np.ndarray:
    at = at or (lambda i: f"{name}[{i}]")
    _refuse_masked(name, values)
    _refuse_bools(name, values)
    a = np.asarray(values)
    if a.size == 0 and a.dtype.kind in "iuf":  # np.asarray([]) is float64, and holds no job
        return a.astype(np.int32)
    if a.dtype == object:
        a = _object_integers(name, at, values, a)
    if a.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, not {a.dtype}")
    # Only types wider than int32, and uint32, can leave its range.
    if a.dtype.itemsize > 4 or a.dtype == np.uint32:
        bad = a > _INT32.max if a.dtype.kind == "u" else (a < _INT32.min) | (a > _INT32.max)
        if bad.any():
            i = _bad_index(a, bad)
            raise OverflowError(f"{at(i)} = {a[i]} is outside the signed 32-bit range (-2147483648 to 2147483647)")
    return a


def _check_ties(ties: Any) -> None:
    """Refuse a tie rule the library does not name, where nothing is
    formatted to refuse it (price_frame with text=None)."""
    _tariff.format(0.0, ties=ties)


def price_array(w: npt.ArrayLike, d: npt.ArrayLike) -> npt.NDArray[np.float32]:
    """Price many jobs at once: element i of w and of d is one job.

    w and d are NumPy arrays, pandas Series (nullable Int64 and the like
    too, with no missing value) or anything array-like, of integer dtype and
    equal shape, with every value in the signed 32-bit range (else
    TypeError, ValueError or OverflowError naming the first bad index). A
    masked array is refused: its mask would be lost. Returns a float32
    array of that shape: each job's charge, as price gives it, or NaN where
    no tariff row applies. The GIL is released while the jobs are priced.
    """
    return _price_jobs(_job_array("w", w), _job_array("d", d))


def _price_jobs(wa: np.ndarray, da: np.ndarray) -> npt.NDArray[np.float32]:
    if wa.shape != da.shape:
        raise ValueError(f"w and d must have the same shape, not {wa.shape} and {da.shape}")
    charges = _tariff.price_array(
        np.ascontiguousarray(wa, dtype=np.int32).reshape(-1), np.ascontiguousarray(da, dtype=np.int32).reshape(-1)
    )
    return charges.reshape(wa.shape)


def format_array(charges: npt.ArrayLike, *, ties: Literal["even", "away"] = "even") -> npt.NDArray[np.str_]:
    """Write many charges as the tariff program writes each: a NumPy array of
    str (as wide as the longest text) of the same shape.

    charges must be float32, or float64 values that float32 holds exactly
    (else TypeError or ValueError naming the first bad index), in either
    byte order; a masked array is refused. ties is the rule for exact
    two-decimal ties, as in format. NaN, whatever its sign or payload,
    writes 'nan' (infinities 'inf' and '-inf'), as format does: a job with
    no tariff row is 'nan' here, not an empty field; to write an empty
    field, replace the texts where the charge is NaN, as
    tariff.pandas.price_frame does.
    """
    _refuse_masked("charges", charges)
    a = np.asarray(charges)
    if a.dtype.kind == "f" and a.dtype.itemsize == 4:  # either byte order
        a = a.astype(np.float32, copy=False)
    elif a.dtype.kind == "f" and a.dtype.itemsize == 8:
        a = a.astype(np.float64, copy=False)
    if a.dtype == np.float64:
        flat = np.ascontiguousarray(a).reshape(-1)
        bad = _tariff.first_not_float32(flat)
        if bad >= 0:
            i = _index_of(a, bad)
            raise ValueError(f"charges[{i}] = {a[i]!r} is not a float32 value; charges are float32")
        a = a.astype(np.float32)
    elif a.dtype != np.float32:
        raise TypeError(f"charges must be float32, not {a.dtype}")
    texts = _tariff.format_array(np.ascontiguousarray(a).reshape(-1), ties=ties)
    return texts.reshape(a.shape)
