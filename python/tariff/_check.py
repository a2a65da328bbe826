"""The result of reconciling stored figures, shared by check_frame (pandas,
Dask) and check_csv (file to file), which need no pandas."""

from __future__ import annotations

from dataclasses import dataclass, field
from decimal import Decimal
from typing import Any

from . import _tariff


@dataclass(frozen=True, eq=False)
class CheckResult:
    """What check_frame or check_csv found: the checked frame (None from
    check_csv, whose records stay in the export), and the tally that
    tariff-batch --check writes for the same records.

    A result object rather than a frame alone: the tally is the answer to
    "which rule do these figures follow, and what do they add up to", and
    it belongs to the whole frame, not to any row; a frame's attrs would
    be lost by the first operation on it. The frame is for finding the
    records (filter on figure_class or difference); the summary is
    tariff-batch's text, byte for byte; the counts and totals are the
    figures of that text for a program to use. The totals are under the
    rule of ties, exact Decimals, or None where the summary says "beyond
    128 bits of cents".
    """

    frame: Any = field(repr=False)
    summary: str
    ties: str
    records: int
    as_written: int
    same_amount: int
    different_amount: int
    not_an_amount: int
    written_to_even: int
    written_away_from_zero: int
    agreeing_to_even: int
    agreeing_away_from_zero: int
    tie_records: int
    ties_agreeing_to_even: int
    ties_agreeing_away_from_zero: int
    signed_zeros: int
    stored_total: Decimal | None
    recomputed_total: Decimal | None
    difference_total: Decimal | None
    differing_stored_total: Decimal | None
    differing_recomputed_total: Decimal | None
    differing_difference_total: Decimal | None
    # check_csv's lines for the differing figures, as tariff-batch writes
    # them before its summary; empty from check_frame and with tally_only.
    report: str = field(default="", repr=False)

    @property
    def output(self) -> str:
        """What tariff-batch --check writes to standard output: the report,
        then the summary."""
        return self.report + self.summary

    @property
    def passed(self) -> bool:
        """Every figure is the amount the rule of ties writes for its job,
        and there was one at least: tariff-batch --check's exit status 0."""
        agreeing = self.agreeing_to_even if self.ties == "even" else self.agreeing_away_from_zero
        return self.records > 0 and agreeing == self.records


def _result(frame: Any, counts: dict[str, Any], ties: Any, report: str = "") -> CheckResult:
    """The result of a tally, counted at once or summed over partitions."""
    totals = _tariff._check_totals(counts, ties=ties)
    return CheckResult(
        frame=frame,
        summary=_tariff._check_summary(counts, ties=ties),
        ties=ties,
        **{k: v for k, v in counts.items() if not k.endswith("_cents")},
        **{f"{k}_total": v for k, v in totals.items()},
        report=report,
    )
