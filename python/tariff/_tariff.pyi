from collections.abc import Mapping, Sequence
from decimal import Decimal
from typing import Any, Literal

import numpy as np
import numpy.typing as npt

__version__: str

def price(w: int, d: int) -> float | None: ...
def format(charge: float | np.floating, *, ties: Literal["even", "away"] = ...) -> str: ...
def text(w: int, d: int, *, ties: Literal["even", "away"] = ...) -> str: ...
def price_array(w: npt.NDArray[np.int32], d: npt.NDArray[np.int32]) -> npt.NDArray[np.float32]: ...
def format_array(charges: npt.NDArray[np.float32], *, ties: Literal["even", "away"] = ...) -> npt.NDArray[np.str_]: ...
def first_not_float32(values: npt.NDArray[np.float64]) -> int: ...

# Reconciling stored figures, for tariff.pandas.check_frame. counts holds
# the tally: ints for the counts, ints of cents (None beyond 128 bits) for
# the totals, keyed as CheckResult's attributes and *_cents.
def _check_figures(
    w: npt.NDArray[np.int32],
    d: npt.NDArray[np.int32],
    stored: Sequence[str | None],
    *,
    ties: Literal["even", "away"],
    decimal_comma: bool,
    rows: bool = ...,
) -> dict[str, Any]: ...
def _check_summary(counts: Mapping[str, int | None], *, ties: Literal["even", "away"]) -> str: ...
def _check_totals(counts: Mapping[str, int | None], *, ties: Literal["even", "away"]) -> dict[str, Decimal | None]: ...

# CSV exports file to file, for tariff.price_csv and tariff.check_csv:
# source and target a descriptor or a binary file object.
def _shown_name(name: bytes) -> str: ...
def _price_csv(
    source: int | Any,
    target: int | Any,
    *,
    name: str,
    delimiter: str,
    header: bool,
    w: str,
    d: str,
    charge: str,
    ties: Literal["even", "away"],
) -> dict[str, int]: ...
def _check_csv(
    source: int | Any,
    mismatches: int | Any | None,
    *,
    name: str,
    delimiter: str,
    header: bool,
    w: str,
    d: str,
    stored: str,
    id: str,
    ties: Literal["even", "away"],
    decimal_comma: bool,
    tally_only: bool,
) -> dict[str, Any]: ...
