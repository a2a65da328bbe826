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

Many CSV exports, each kept byte for byte, go through the engine that
tariff-batch links, one task per export on whichever worker takes it:

    >>> results = tariff.dask.price_csv_files("exports/*.csv", "priced")  # priced/NAME-priced.csv

check_csv_files reconciles each export's stored figures the same way.
"""

from __future__ import annotations

import glob
import os
import time
from typing import Any, Iterable, Literal, Union

from . import _require

_require("tariff.dask", ("numpy", "pandas", "dask"), "'tariff[dask]'", "python3-dask python3-distributed")

import dask  # noqa: E402

from . import _files  # noqa: E402
from . import pandas as _pandas  # noqa: E402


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


Paths = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]


def _sources(paths_or_glob: Any) -> list[str]:
    """The exports: a glob pattern's matches, sorted, or the paths given."""
    if isinstance(paths_or_glob, (str, os.PathLike)):
        pattern = os.fspath(paths_or_glob)
        found = sorted(glob.glob(pattern)) if glob.has_magic(pattern) else [pattern]
        if not found:
            raise FileNotFoundError(f"no file matches {pattern!r}")
        return found
    paths = [os.fspath(p) for p in paths_or_glob]
    if not paths:
        raise ValueError("no exports given")
    return paths


def _targets(sources: list[str], target_dir: Any, suffix: str) -> list[str]:
    """Each export's target, NAME{suffix}.EXT in target_dir; refused when
    one would overwrite an export or two exports share one."""
    if not isinstance(suffix, str):
        raise TypeError(f"suffix must be a str, not {type(suffix).__name__}")
    target_dir = os.fspath(target_dir)
    targets = []
    for source in sources:
        stem, ext = os.path.splitext(os.path.basename(source))
        targets.append(os.path.join(target_dir, stem + suffix + ext))
    where = {}
    for source in sources:
        where[os.path.realpath(source)] = source
    for source, target in zip(sources, targets):
        real = os.path.realpath(target)
        if real in where or any(os.path.exists(target) and os.path.samefile(target, s) for s in sources):
            raise ValueError(f"the target of {source!r}, {target!r}, would overwrite an export; choose another suffix or target_dir")
        if targets.count(target) > 1:
            raise ValueError(f"exports {[s for s, t in zip(sources, targets) if t == target]} would share the target {target!r}")
    return targets


def _price_one(source: str, target: str, options: dict[str, Any]) -> dict[str, Any]:
    # On a worker: one export through the engine, timed there.
    start = time.perf_counter()
    done = _files.price_csv(source, target, **options)
    seconds = time.perf_counter() - start
    return {"path": source, "target": target, **done, "seconds": seconds}


def _check_one(source: str, mismatches: Any, options: dict[str, Any]) -> dict[str, Any]:
    start = time.perf_counter()
    result = _files.check_csv(source, mismatches=mismatches, **options)
    seconds = time.perf_counter() - start
    return {"path": source, "mismatches": mismatches, "result": result, "seconds": seconds}


def _run(client: Any, function: Any, calls: list[tuple[Any, ...]]) -> list[dict[str, Any]]:
    """One task per call, on the client's cluster (a distributed.Client, a
    scheduler's address, or None for the current client, or else Dask's
    local threads). Every task runs to its end before the first failure is
    raised, so that each other export's output is complete."""
    if client is None:
        try:
            import distributed

            client = distributed.get_client()
        except (ImportError, ValueError):
            results = dask.compute(*[dask.delayed(_caught)(function, *call) for call in calls], scheduler="threads")
            for outcome in results:
                if isinstance(outcome, BaseException):
                    raise outcome
            return list(results)
    import distributed

    own = isinstance(client, str)
    if own:
        client = distributed.Client(client)
    try:
        # pure=False: an export may change between two calls with the same names.
        futures = [client.submit(function, *call, pure=False) for call in calls]
        distributed.wait(futures)
        for future in futures:
            if future.status == "error":
                raise future.exception()
        return client.gather(futures)
    finally:
        if own:
            client.close()


def _caught(function: Any, *args: Any) -> Any:
    try:
        return function(*args)
    except Exception as e:  # raised by _run once every export is done
        return e


def price_csv_files(
    paths_or_glob: Paths,
    target_dir: Union[str, "os.PathLike[str]"],
    *,
    client: Any = None,
    suffix: str = "-priced",
    w: str | int | None = None,
    d: str | int | None = None,
    charge: str | None = None,
    ties: Literal["even", "away"] = "even",
    delimiter: str = ",",
    header: bool = True,
) -> list[dict[str, Any]]:
    """Price many CSV exports, each as tariff.price_csv does it (every
    record byte for byte, the charge appended: tariff-batch --csv's
    output), one task per export on the workers of client: a
    distributed.Client (of a LocalCluster or any cluster), a scheduler's
    address ("tcp://host:8786"), or None for the current client (Dask's
    local threads when there is none). The workers need this package and
    must see the paths (a shared file system for a cluster of machines).

    paths_or_glob is a glob pattern (its matches, sorted) or a list of
    paths; each export NAME.EXT is written to target_dir/NAME{suffix}.EXT
    (target_dir made if need be) through a temporary file, renamed once
    whole. A target that would
    overwrite an export, two exports with one target, or a wrong option is
    an error before any task runs.

    Returns a list in the order of the exports, a dict for each: path,
    target, bytes (read), lines, written (bytes), seconds (on its worker).
    A bad record is a failed task: once every other export is done (and
    its output complete), its ValueError is raised, naming the export,
    the line and the column as tariff-batch does, and no output of it is
    left.
    """
    options = dict(w=w, d=d, charge=charge, ties=ties, delimiter=delimiter, header=header)
    _files._price_options(**options)  # refused here, not on every worker
    sources = _sources(paths_or_glob)
    targets = _targets(sources, target_dir, suffix)
    os.makedirs(target_dir, exist_ok=True)  # on a shared file system, the workers' too
    return _run(client, _price_one, [(s, t, options) for s, t in zip(sources, targets)])


def check_csv_files(
    paths_or_glob: Paths,
    *,
    stored: str | int,
    client: Any = None,
    mismatches_dir: Union[str, "os.PathLike[str]", None] = None,
    suffix: str = "-mismatches",
    w: str | int | None = None,
    d: str | int | None = None,
    id: str | int | None = None,
    ties: Literal["even", "away"] = "even",
    delimiter: str = ",",
    header: bool = True,
    decimal_comma: bool = False,
    tally_only: bool = False,
) -> list[dict[str, Any]]:
    """Reconcile the stored figures of many CSV exports, each as
    tariff.check_csv does it, one task per export on the workers of client
    (as price_csv_files). With mismatches_dir, each export's differing
    records go to mismatches_dir/NAME{suffix}.EXT as tariff-batch's
    --mismatches writes them.

    Returns a list in the order of the exports, a dict for each: path,
    mismatches (its file or None), result (a tariff.CheckResult: the
    export's tally, its summary as tariff-batch writes it for that export
    alone, .passed), seconds. Failures are as in price_csv_files.
    """
    options = dict(
        stored=stored, w=w, d=d, id=id, ties=ties, delimiter=delimiter, header=header,
        decimal_comma=decimal_comma, tally_only=tally_only,
    )
    _files._check_options(**options)
    sources = _sources(paths_or_glob)
    outs = _targets(sources, mismatches_dir, suffix) if mismatches_dir is not None else [None] * len(sources)
    if mismatches_dir is not None:
        os.makedirs(mismatches_dir, exist_ok=True)
    return _run(client, _check_one, [(s, m, options) for s, m in zip(sources, outs)])
