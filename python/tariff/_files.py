"""CSV exports file to file through the engine tariff-batch --csv links:
the same records, byte for byte, the same messages, the same tally."""

from __future__ import annotations

import io
import os
import secrets
import stat
from typing import IO, Any, Literal, Union

from . import _tariff
from ._check import CheckResult, _result

# A path, or a binary file object.
Source = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]]

# Bytes a delimiter may not be: they belong to a number, a charge or a
# quoted field (tariff-batch's --delimiter refuses the same).
_NOT_DELIMITERS = '"\n\r+-.0123456789'


def _delimiter(delimiter: Any) -> str:
    if not isinstance(delimiter, str):
        raise TypeError(f"delimiter must be a str, not {type(delimiter).__name__}")
    if delimiter in ("tab", "\t"):
        return "\t"
    if len(delimiter) == 1 and ord(delimiter) < 128 and delimiter not in _NOT_DELIMITERS:
        return delimiter
    # A non-ASCII character is several bytes in UTF-8, and the engine splits
    # fields on one byte.
    raise ValueError(
        f"invalid delimiter: {delimiter!r} (one ASCII character, not a quote, a line end, a dot, a sign or a "
        "digit; or 'tab')"
    )


def _column(name: str, value: Any, default: str | None = None) -> str:
    """A column by name or by number from 1, as tariff-batch's --w takes it."""
    if value is None and default is not None:
        return default
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise TypeError(f"{name} must be a column name (str) or number (int), not {type(value).__name__}")
    text = str(value)
    if isinstance(value, int) and value < 1 or text.strip("0") == "":
        raise ValueError(f"{name} = {value!r}: columns are numbered from 1" if text else f"{name} must not be empty")
    if "\0" in text:
        raise ValueError(f"{name} = {value!r} holds a NUL")
    return text


def _is_path(x: Any) -> bool:
    return isinstance(x, (str, bytes, os.PathLike))


def _binary_object(x: Any, role: str, method: str) -> Any:
    if isinstance(x, io.TextIOBase) or hasattr(x, "encoding"):
        raise TypeError(f"{role} is a text-mode file object; open it in binary mode ('{method[0]}b')")
    if not callable(getattr(x, method, None)):
        raise TypeError(f"{role} must be a path or a binary file object with {method}(), not {type(x).__name__}")
    return x


def _stat_of(x: Any) -> os.stat_result | None:
    """The file behind a path or a file object, when there is one."""
    try:
        if _is_path(x):
            return os.stat(x)
        return os.fstat(x.fileno())
    except (OSError, AttributeError, ValueError, io.UnsupportedOperation):
        return None


def _refuse_same(source: Any, target: Any, role: str) -> None:
    """Writing onto the source would destroy the export being read."""
    if _is_path(source) and _is_path(target) and os.path.abspath(os.fsdecode(source)) == os.path.abspath(
        os.fsdecode(target)
    ):
        raise ValueError(f"{role} {os.fsdecode(target)!r} is the source; write elsewhere")
    a, b = _stat_of(source), _stat_of(target)
    if a is not None and b is not None and stat.S_ISREG(b.st_mode) and (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino):
        raise ValueError(f"{role} is the same file as the source; write elsewhere")


def _name_of(source: Any) -> str:
    # A path as tariff-batch shows its argument; a file object has no name
    # of its own to trust (io.BytesIO has none, a socket's is a number).
    return _tariff._shown_name(os.fsencode(source)) if _is_path(source) else "<stream>"


class _Target:
    """A target path written through a temporary file beside it, renamed
    over it on success and removed on failure: a target that exists is
    complete. A file object is written as it is."""

    def __init__(self, target: Any, role: str) -> None:
        self.path = target if _is_path(target) else None
        self.temporary: str | None = None
        self.fd: int | None = None
        self.out: Any = None if self.path is not None else _binary_object(target, role, "write")

    def __enter__(self) -> Any:
        if self.path is None:
            return self.out
        path = os.fsdecode(self.path)
        folder, base = os.path.split(os.path.abspath(path))
        while self.fd is None:
            candidate = os.path.join(folder, f".{base}.{secrets.token_hex(4)}.part")
            try:
                # 0o666 under the umask: the target's mode, as a new file gets it.
                self.fd = os.open(candidate, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o666)
            except FileExistsError:
                continue
            self.temporary = candidate
        return self.fd

    def __exit__(self, kind: Any, value: Any, traceback: Any) -> None:
        if self.path is None:
            if kind is None and callable(getattr(self.out, "flush", None)):
                self.out.flush()
            return
        assert self.fd is not None and self.temporary is not None
        try:
            os.close(self.fd)
            if kind is None:
                os.replace(self.temporary, self.path)
                self.temporary = None
        finally:
            if self.temporary is not None:
                os.unlink(self.temporary)


class _Source:
    """A source path opened as a descriptor (read by the engine with the GIL
    released), or a binary file object as it is."""

    def __init__(self, source: Any) -> None:
        self.source = source
        self.fd: int | None = None

    def __enter__(self) -> Any:
        if not _is_path(self.source):
            return _binary_object(self.source, "source", "read")
        self.fd = os.open(self.source, os.O_RDONLY | getattr(os, "O_BINARY", 0))
        return self.fd

    def __exit__(self, *exc: Any) -> None:
        if self.fd is not None:
            os.close(self.fd)


def price_csv(
    source: Source,
    target: Source,
    *,
    w: str | int | None = None,
    d: str | int | None = None,
    charge: str | None = None,
    ties: Literal["even", "away"] = "even",
    delimiter: str = ",",
    header: bool = True,
) -> dict[str, int]:
    """Price a CSV export file to file, as tariff-batch --csv does: every
    record written as it was read, byte for byte, with the charge appended
    as a last column (the header gets charge, "charge" by default).

    source and target are paths (str, bytes, os.PathLike) or binary file
    objects (a text-mode one is a TypeError). A target path is written to a
    temporary file beside it and renamed over it once the export is whole,
    so that it never exists half written; on an error the temporary file is
    removed and an existing target is left as it was. A target that is the
    source (the same path, or the same file by another name) is a
    ValueError before anything is read. w and d name their columns, or
    number them from 1 (defaults "w" and "d"; 1 and 2 with header=False,
    where charge may not be given: there is no header to name it in).
    delimiter is one ASCII character or "tab".

    A record that tariff-batch refuses is a ValueError with its message
    after "tariff-batch: ": "NAME:LINE: what", NAME the source path as
    given (as tariff-batch shows it) or "<stream>" for a file object; the
    records before it are written to a file object target, as tariff-batch
    writes them. The engine runs with the GIL released; a path is read and
    written without it too, a file object is called with it for each
    block of 1 MiB.

    Returns {"bytes": bytes read, "lines": lines read (as messages number
    them; a line end inside quotes starts a line too), "written": bytes
    written}.
    """
    options = _price_options(w, d, charge, ties, delimiter, header)
    _refuse_same(source, target, "target")
    with _Source(source) as src, _Target(target, "target") as dst:
        return dict(_tariff._price_csv(src, dst, name=_name_of(source), **options))


def _price_options(w: Any, d: Any, charge: Any, ties: Any, delimiter: Any, header: Any) -> dict[str, Any]:
    """price_csv's options as the engine takes them, or the error for the
    first that is wrong."""
    if not isinstance(header, bool):
        raise TypeError(f"header must be a bool, not {type(header).__name__}")
    if not header and charge is not None:
        raise ValueError("charge names a header's column; with header=False there is no header")
    if charge is not None and not isinstance(charge, str):
        raise TypeError(f"charge must be a str, not {type(charge).__name__}")
    if charge == "":
        raise ValueError("charge must not be empty")
    options = dict(
        delimiter=_delimiter(delimiter),
        header=header,
        w=_column("w", w, "w" if header else "1"),
        d=_column("d", d, "d" if header else "2"),
        charge="charge" if charge is None else charge,
        ties=ties,
    )
    _tariff.format(0.0, ties=ties)  # the tie rule refused before anything is written
    return options


def check_csv(
    source: Source,
    *,
    stored: str | int,
    w: str | int | None = None,
    d: str | int | None = None,
    id: str | int | None = None,
    mismatches: Source | None = None,
    ties: Literal["even", "away"] = "even",
    delimiter: str = ",",
    header: bool = True,
    decimal_comma: bool = False,
    tally_only: bool = False,
) -> CheckResult:
    """Reconcile the figures a legacy program stored in column stored of a
    CSV export, as tariff-batch --check --csv --stored=STORED does.

    Returns a CheckResult (frame None): .summary is tariff-batch's tally
    byte for byte, .report its lines for each differing figure (empty with
    tally_only), .output both as tariff-batch writes them, the counts and
    the six totals (exact Decimals under ties) as attributes, and .passed
    its exit status 0. id names a column that names each record in the
    report; mismatches, a path or binary file object, gets each differing
    record as tariff-batch's --mismatches=FILE does (a path through a
    temporary file, as price_csv writes its target). The options and the
    errors are price_csv's; decimal_comma reads stored amounts written
    1.372,50.
    """
    options = _check_options(w, d, stored, id, ties, delimiter, header, decimal_comma, tally_only)
    if mismatches is not None:
        _refuse_same(source, mismatches, "mismatches")
    target = _Target(mismatches, "mismatches") if mismatches is not None else None
    with _Source(source) as src:
        if target is None:
            checked = _tariff._check_csv(src, None, name=_name_of(source), **options)
        else:
            with target as dst:
                checked = _tariff._check_csv(src, dst, name=_name_of(source), **options)
    return _result(None, checked["counts"], ties, checked["report"])


def _check_options(
    w: Any, d: Any, stored: Any, id: Any, ties: Any, delimiter: Any, header: Any, decimal_comma: Any, tally_only: Any
) -> dict[str, Any]:
    if not isinstance(header, bool) or not isinstance(decimal_comma, bool) or not isinstance(tally_only, bool):
        raise TypeError("header, decimal_comma and tally_only must be bools")
    options = dict(
        delimiter=_delimiter(delimiter),
        header=header,
        w=_column("w", w, "w" if header else "1"),
        d=_column("d", d, "d" if header else "2"),
        stored=_column("stored", stored),
        id="" if id is None else _column("id", id),
        ties=ties,
        decimal_comma=decimal_comma,
        tally_only=tally_only,
    )
    _tariff.format(0.0, ties=ties)
    return options
