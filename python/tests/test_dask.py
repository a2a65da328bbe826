"""Pricing a partitioned CSV dataset on a real Dask cluster of two worker
processes, and a pandas frame: the charges, and the figures written to CSV
as the documented recipes write them, equal tariff-batch's for the same
jobs under either tie rule. Then the frames' own rules, in this process:
no column replaced, no tie rule ignored, errors that name the row.
Reconciling stored figures over partitions as over the whole frame."""

import dataclasses
import os
import subprocess

import dask
import dask.dataframe as dd
import distributed
import numpy as np
import pandas as pd
import pytest

import tariff
import tariff.dask
import tariff.pandas


def batch_lines(jobs, ties="even"):
    lines = "".join(f"{w} {d}\n" for w, d in jobs[["w", "d"]].itertuples(index=False))
    out = subprocess.run(
        [os.environ["TARIFF_BATCH_EXE"], f"--ties={ties}"], input=lines, capture_output=True, text=True, check=True
    )
    return out.stdout.split("\n")[:-1]


def written_figures(paths):
    """The text column of CSV files, field by field as written: read as
    strings, an empty field as ''."""
    frames = [pd.read_csv(p, dtype=str, keep_default_na=False) for p in sorted(paths)]
    return pd.concat(frames)["text"].tolist()


def test_price_frame_on_a_local_cluster(tmp_path):
    rng = np.random.default_rng(3)
    n = 40_000
    jobs = pd.DataFrame(
        {
            "w": (rng.integers(0, 2**31, n) >> rng.integers(0, 31, n)) * rng.choice([-1, 1], n),
            "d": rng.integers(-100, 3000, n),
        }
    )
    for i, part in enumerate(np.array_split(jobs, 4)):
        part.to_csv(tmp_path / f"jobs-{i}.csv", index=False)

    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1",
        local_directory=str(tmp_path),
    ) as cluster, distributed.Client(cluster) as client:
        ddf = dd.read_csv(str(tmp_path / "jobs-*.csv"))
        assert ddf.npartitions >= 2
        priced = tariff.dask.price_frame(ddf)
        assert priced.dtypes["charge"] == np.float32
        result = priced.compute()
        assert len(set(client.run(os.getpid).values()) - {os.getpid()}) == 2  # two processes of their own

    assert result[["w", "d"]].to_numpy().tolist() == jobs.to_numpy().tolist()
    lines = "".join(f"{w} {d}\n" for w, d in jobs.itertuples(index=False))
    out = subprocess.run([os.environ["TARIFF_BATCH_EXE"]], input=lines, capture_output=True, text=True, check=True)
    charges = result["charge"].to_numpy()
    texts = np.where(np.isnan(charges), "", tariff.format_array(charges))
    assert texts.tolist() == out.stdout.split("\n")[:-1]
    assert result["text"].fillna("").tolist() == texts.tolist()


def test_dask_recipe_writes_what_tariff_writes(tmp_path):
    rng = np.random.default_rng(5)
    n = 6_000
    jobs = pd.DataFrame({"w": rng.integers(-20_000, 20_000, n), "d": rng.integers(-100, 5000, n)})
    jobs.loc[:3, ["w", "d"]] = [[8197, 306], [-8993, 321], [10, -50], [710600213, 342195348]]  # ties, no row, large
    jobs.to_csv(tmp_path / "jobs-0.csv", index=False)
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1",
        local_directory=str(tmp_path),
    ) as cluster, distributed.Client(cluster):
        for ties in ("even", "away"):
            # As the documentation writes it.
            priced = tariff.dask.price_frame(dd.read_csv(str(tmp_path / "jobs-*.csv"), blocksize=20_000), charge=None, ties=ties)
            priced.to_csv(str(tmp_path / f"priced-{ties}-*.csv"), index=False)
            assert written_figures(tmp_path.glob(f"priced-{ties}-*.csv")) == batch_lines(jobs, ties)
            # Read back as an export is read, they reconcile as tariff writes them, on the workers.
            export = dd.read_csv(str(tmp_path / f"priced-{ties}-*.csv"), dtype={"text": str}, keep_default_na=False)
            checked = tariff.dask.check_frame(export, "w", "d", "text", ties=ties)
            assert checked.passed and checked.as_written == checked.records == n
            assert (checked.frame["figure_class"] == "as written").all().compute()


def test_pandas_recipe_writes_what_tariff_writes(tmp_path):
    jobs = pd.DataFrame({"w": [10, 8197, -8993, 10, 710600213, -10], "d": [230, 306, 321, -50, 342195348, 0]})
    for ties in ("even", "away"):
        path = tmp_path / f"priced-{ties}.csv"
        tariff.pandas.price_frame(jobs, charge=None, ties=ties).to_csv(path, index=False)
        assert written_figures([path]) == batch_lines(jobs, ties)
    both = tariff.pandas.price_frame(jobs)
    assert list(both.columns) == ["w", "d", "charge", "text"] and both["charge"].dtype == np.float32
    assert list(tariff.pandas.price_frame(jobs, text=None).columns) == ["w", "d", "charge"]
    assert jobs.columns.tolist() == ["w", "d"]  # a copy: the caller's frame is as it was


def price_with(api, frame, **kwargs):
    """price_frame of tariff.pandas, or of tariff.dask over two partitions,
    computed in this process."""
    if api == "pandas":
        return tariff.pandas.price_frame(frame, **kwargs)
    priced = tariff.dask.price_frame(dd.from_pandas(frame, npartitions=2, sort=False), **kwargs)
    return priced.compute(scheduler="sync")


JOBS = pd.DataFrame({"w": [10, 3, 10], "d": [230, 100, -50]})


@pytest.mark.parametrize("api", ["pandas", "dask"])
@pytest.mark.parametrize(
    "frame, kwargs, message",
    [
        (JOBS.assign(text="mine"), {}, r"^text='text' is already a column"),
        (JOBS.assign(text="mine"), {"charge": None}, r"^text='text' is already a column"),
        (JOBS.assign(charge=0.0), {"text": None}, r"^charge='charge' is already a column"),
        (JOBS.assign(x=1), {"text": "x"}, r"^text='x' is already a column"),
        (JOBS, {"charge": "w"}, r"^charge='w' is an input column"),
        (JOBS, {"text": "d"}, r"^text='d' is an input column"),
        (JOBS.rename(columns={"w": "weight"}), {"w": "weight", "charge": "weight"}, r"^charge='weight' is an input"),
        (JOBS, {"charge": "x", "text": "x"}, r"^charge and text are both 'x'"),
        (pd.concat([JOBS, JOBS[["w"]]], axis=1), {}, r"^the frame has 2 columns named 'w' \(w\)"),
        (pd.concat([JOBS, JOBS[["d"]]], axis=1), {"charge": None}, r"^the frame has 2 columns named 'd' \(d\)"),
    ],
)
def test_price_frame_never_replaces_a_column(api, frame, kwargs, message):
    before = frame.copy()
    if api == "dask":  # refused as the graph is built, before anything runs
        with pytest.raises(ValueError, match=message):
            tariff.dask.price_frame(dd.from_pandas(frame, npartitions=2, sort=False), **kwargs)
    else:
        with pytest.raises(ValueError, match=message):
            tariff.pandas.price_frame(frame, **kwargs)
    pd.testing.assert_frame_equal(frame, before)


@pytest.mark.parametrize("api", ["pandas", "dask"])
@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"ties": None}, TypeError, r'^ties must be "even" or "away", not None$'),
        ({"ties": "up", "text": None}, ValueError, r"^ties must be .* not 'up'$"),  # no text, still no wrong rule
        ({"ties": None, "text": None}, TypeError, r"not None$"),
        ({"ties": b"away"}, TypeError, r"not bytes$"),
    ],
)
def test_price_frame_refuses_a_wrong_tie_rule(api, kwargs, error, message):
    if api == "dask":
        with pytest.raises(error, match=message):
            tariff.dask.price_frame(dd.from_pandas(JOBS, npartitions=2, sort=False), **kwargs)
    else:
        with pytest.raises(error, match=message):
            tariff.pandas.price_frame(JOBS, **kwargs)


@pytest.mark.parametrize(
    "api, frame, kwargs, error, message",
    [
        # Two partitions of two rows: the frame's row 3 is row 1 of partition 1.
        ("pandas", pd.DataFrame({"w": [10, 3, 10, 2**31], "d": [230, 100, 5, 1]}), {}, OverflowError,
         r"^column 'w' at row 3 = 2147483648 is outside"),
        ("dask", pd.DataFrame({"w": [10, 3, 10, 2**31], "d": [230, 100, 5, 1]}), {}, OverflowError,
         r"^column 'w' at row 1 of partition 1 = 2147483648 is outside"),
        ("dask", pd.DataFrame({"w": [2**31, 3, 10, 1], "d": [230, 100, 5, 1]}), {}, OverflowError,
         r"^column 'w' at row 0 of partition 0 = 2147483648"),
        ("pandas", pd.DataFrame({"weight": [10, 3], "dist": [230, -(2**31) - 1]}), {"w": "weight", "d": "dist"},
         OverflowError, r"^column 'dist' at row 1 = -2147483649 is outside"),
        ("dask", pd.DataFrame({"w": pd.array([1, 2, 3, None], dtype="Int64"), "d": [1, 2, 3, 4]}), {}, ValueError,
         r"^column 'w' at row 1 of partition 1 is missing \(<NA>\)"),
        ("pandas", pd.DataFrame({"w": pd.array([1, None], dtype="Int32"), "d": [1, 2]}), {}, ValueError,
         r"^column 'w' at row 1 is missing \(<NA>\)"),
        ("pandas", pd.DataFrame({"w": [10, "3"], "d": [1, 2]}), {}, TypeError,
         r"^column 'w' must hold integers, not object \(column 'w' at row 1 = '3'\)"),
        ("pandas", pd.DataFrame({"w": [10.0], "d": [1]}), {}, TypeError,
         r"^column 'w' must hold integers, not float64"),
    ],
)
def test_price_frame_errors_name_the_column_and_row(api, frame, kwargs, error, message):
    with pytest.raises(error, match=message):
        price_with(api, frame, **kwargs)


@pytest.mark.parametrize("api", ["pandas", "dask"])
@pytest.mark.parametrize(
    "frame, kwargs, added, texts",
    [
        (pd.DataFrame({0: [10, 8197], 1: [230, 306]}), {"w": 0, "d": 1, "charge": 2, "text": 3}, [2, 3],
         ["1372.00", "1431629.12"]),
        (JOBS.assign(x=1, y=2).rename(columns={"y": "x"}), {}, ["charge", "text"],  # a duplicate nobody prices
         ["1372.00", "650.00", None]),
    ],
)
def test_price_frame_with_other_columns(api, frame, kwargs, added, texts):
    priced = price_with(api, frame, **kwargs)
    assert list(priced.columns) == list(frame.columns) + added
    assert priced[added[1]].tolist() == texts
    assert priced[added[0]].dtype == np.float32
    pd.testing.assert_frame_equal(priced.iloc[:, : frame.shape[1]], frame)



BIG = "1701411834604692317316873037158841057.27"  # 2**127 - 1 cents
CHECKED = {
    # Partitions of three records: the ties, the empties, and 30-digit
    # amounts whose totals need more than 64 bits of cents.
    "writings": pd.DataFrame({
        "w": [8197, 10, 10, -8993, 10, 3],
        "d": [306, 230, -50, 321, 230, 100],
        "stored": ["1431629.13", "1,372", None, "-1633019.62", "123456789012345678901234567890.12", "n/a"],
    }),
    # Each partition's total fits 128 bits of cents, their sum does not.
    "beyond together": pd.DataFrame({"w": [10, 10], "d": [230, 230], "stored": [BIG, BIG]}),
    "beyond in one": pd.DataFrame({"w": [10, 10, 10, 10], "d": [230] * 4, "stored": [BIG, BIG, "1", "2"]}),
}


@pytest.mark.parametrize("name", CHECKED)
@pytest.mark.parametrize("ties", ["even", "away"])
def test_check_frame_over_partitions_is_the_whole_frames(name, ties):
    frame = CHECKED[name]
    ddf = dd.from_pandas(frame, npartitions=2, sort=False)
    assert ddf.npartitions == 2
    whole = tariff.pandas.check_frame(frame, "w", "d", "stored", ties=ties)
    with dask.config.set(scheduler="sync"):
        parts = tariff.dask.check_frame(ddf, "w", "d", "stored", ties=ties)
        assert isinstance(parts.frame, dd.DataFrame)  # lazy: computed where each partition lies
        pd.testing.assert_frame_equal(parts.frame.compute(), whole.frame)
    for f in dataclasses.fields(whole):
        if f.name != "frame":
            assert getattr(parts, f.name) == getattr(whole, f.name), f.name
    # And the whole frame's is tariff-batch's.
    out = subprocess.run(
        [os.environ["TARIFF_BATCH_EXE"], "--check", "--csv", "--stored=stored", f"--ties={ties}", "--tally-only"],
        input=frame.to_csv(index=False), capture_output=True, text=True, check=False,
    )
    assert parts.summary == out.stdout


@pytest.mark.parametrize(
    "frame, kwargs, error, message",
    [
        # Tallied as check_frame is called: the partition and the row in it.
        (pd.DataFrame({"w": [10] * 4, "d": [230] * 4, "stored": ["1372.00", None, None, 1372.0]}), {}, TypeError,
         r"^column 'stored' at row 1 of partition 1 = 1372\.0 is float, not str"),
        (pd.DataFrame({"w": [10, 2**31, 10, 10], "d": [230] * 4, "stored": "1"}), {}, OverflowError,
         r"^column 'w' at row 1 of partition 0 = 2147483648"),
        # Refused as the graph is built.
        (pd.DataFrame({"w": [10] * 4, "d": [230] * 4, "stored": "1", "ties_to_even": "x"}), {}, ValueError,
         r"^'ties_to_even' is already a column"),
        (pd.DataFrame({"w": [10] * 4, "d": [230] * 4, "stored": "1"}), {"ties": "up"}, ValueError, r"not 'up'$"),
        (pd.DataFrame({"w": [10] * 4, "d": [230] * 4, "stored": "1"}), {"decimal_comma": 1}, TypeError,
         r"^decimal_comma must be True or False, not int"),
    ],
)
def test_check_frame_over_partitions_refuses(frame, kwargs, error, message):
    with dask.config.set(scheduler="sync"), pytest.raises(error, match=message):
        tariff.dask.check_frame(dd.from_pandas(frame, npartitions=2, sort=False), "w", "d", "stored", **kwargs)


# Many CSV exports across a cluster: tariff.dask.price_csv_files and
# check_csv_files against tariff-batch on each export.


def random_exports(folder, count, rows, rng):
    folder.mkdir(exist_ok=True)
    paths = []
    for i in range(count):
        lines = ["id,name,w,d"]
        for j in range(rows):
            name = '"' + "".join(rng.choice(list('ab ,"\n\r')) for _ in range(rng.integers(0, 6))).replace('"', '""') + '"'
            w = int(rng.integers(-(2**31), 2**31) >> int(rng.integers(0, 31)))
            lines.append(f"{j},{name},{w},{int(rng.integers(-100, 5000))}")
        ends = rng.choice(["\n", "\r\n"], len(lines))
        path = folder / f"export-{i}.csv"
        path.write_bytes("".join(line + end for line, end in zip(lines, ends)).encode())
        paths.append(path)
    return paths


def batch_csv(path, *flags):
    return subprocess.run([os.environ["TARIFF_BATCH_EXE"], "--csv", *flags, str(path)], capture_output=True)


@pytest.fixture(scope="module")
def two_workers():
    with distributed.LocalCluster(
        # Threads of this process (quick to start), reached over TCP as a
        # remote scheduler is, by its address too.
        n_workers=2, threads_per_worker=1, processes=False, protocol="tcp://", host="127.0.0.1",
        dashboard_address=None,
    ) as cluster:
        yield cluster


@pytest.mark.parametrize("by_address", [False, True])
@pytest.mark.parametrize("ties", ["even", "away"])
def test_price_csv_files_writes_tariff_batchs_bytes(tmp_path, two_workers, by_address, ties):
    paths = random_exports(tmp_path / "in", 5, 400, np.random.default_rng(len(ties) + by_address))
    with distributed.Client(two_workers) as client:
        results = tariff.dask.price_csv_files(
            str(tmp_path / "in" / "export-*.csv"), tmp_path / "out",
            client=two_workers.scheduler_address if by_address else client, ties=ties,
        )
    assert [r["path"] for r in results] == [str(p) for p in paths]
    for path, result in zip(paths, results):
        expected = batch_csv(path, f"--ties={ties}").stdout
        target = tmp_path / "out" / (path.stem + "-priced.csv")
        assert result["target"] == str(target)
        assert target.read_bytes() == expected
        assert result["bytes"] == path.stat().st_size and result["written"] == len(expected)
        assert result["seconds"] > 0
    assert sorted(os.listdir(tmp_path / "out")) == sorted(p.stem + "-priced.csv" for p in paths)


def test_price_csv_files_a_bad_export_fails_alone(tmp_path, two_workers):
    paths = random_exports(tmp_path, 4, 300, np.random.default_rng(9))
    bad = paths[2]
    bad.write_bytes(bad.read_bytes() + b"9,x,10,23o\n")
    message = batch_csv(bad).stderr.decode().removeprefix("tariff-batch: ").rstrip("\n")
    assert str(bad) in message and 'column "d"' in message
    with distributed.Client(two_workers) as client, pytest.raises(ValueError) as error:
        tariff.dask.price_csv_files([str(p) for p in paths], tmp_path / "out", client=client)
    assert str(error.value) == message
    written = sorted(os.listdir(tmp_path / "out"))
    assert written == sorted(p.stem + "-priced.csv" for p in paths if p != bad)  # nothing of it, no temporary file
    for path in paths:
        if path != bad:
            assert (tmp_path / "out" / (path.stem + "-priced.csv")).read_bytes() == batch_csv(path).stdout


@pytest.mark.parametrize(
    "where, suffix, message",
    [
        ("in", "", "would overwrite an export"),
        ("in", "-priced", None),
        ("out", "", None),
    ],
)
def test_price_csv_files_never_overwrites_an_export(tmp_path, where, suffix, message):
    paths = random_exports(tmp_path / "in", 2, 3, np.random.default_rng(1))
    (tmp_path / "in" / "export-1-priced.csv").write_bytes(b"w,d\n10,230\n")  # an export too, by the glob
    sources = [str(p) for p in paths] + [str(tmp_path / "in" / "export-1-priced.csv")]
    if message is None and where == "in":
        message = "would overwrite an export"  # export-1's target is the third export
    if message is None:
        results = tariff.dask.price_csv_files(sources, tmp_path / where, suffix=suffix)
        assert [open(r["target"], "rb").read() for r in results] == [batch_csv(s).stdout for s in sources]
        return
    with pytest.raises(ValueError, match=message):
        tariff.dask.price_csv_files(sources, tmp_path / where, suffix=suffix)
    assert sorted(os.listdir(tmp_path / "in")) == ["export-0.csv", "export-1-priced.csv", "export-1.csv"]


def test_price_csv_files_refuses_exports_sharing_a_target(tmp_path):
    a = random_exports(tmp_path / "a", 1, 2, np.random.default_rng(2))[0]
    b = random_exports(tmp_path / "b", 1, 2, np.random.default_rng(3))[0]
    with pytest.raises(ValueError, match="share the target"):
        tariff.dask.price_csv_files([a, b], tmp_path / "out")
    with pytest.raises(ValueError, match="invalid delimiter"):
        tariff.dask.price_csv_files([a], tmp_path / "out", delimiter="0")
    with pytest.raises(FileNotFoundError):
        tariff.dask.price_csv_files(str(tmp_path / "none-*.csv"), tmp_path / "out")
    assert not (tmp_path / "out").exists()


def test_check_csv_files_is_tariff_batch_check_for_each(tmp_path, two_workers):
    paths = random_exports(tmp_path / "in", 3, 200, np.random.default_rng(4))
    for path in paths:  # each job's figure as tariff-batch writes it, some changed
        priced = batch_csv(path, "--charge-column=legacy").stdout.replace(b"1372.00", b"1,372")
        path.write_bytes(priced.replace(b"5.00\r", b"5.01\r"))
    with distributed.Client(two_workers) as client:
        results = tariff.dask.check_csv_files(
            str(tmp_path / "in" / "*.csv"), stored="legacy", id="id", client=client, mismatches_dir=tmp_path / "m"
        )
    for path, result in zip(paths, results):
        expected = subprocess.run(
            [os.environ["TARIFF_BATCH_EXE"], "--check", "--csv", "--stored=legacy", "--id=id",
             f"--mismatches={tmp_path / 'expected.csv'}", str(path)],
            capture_output=True,
        )
        assert result["result"].output.encode() == expected.stdout
        assert result["result"].passed == (expected.returncode == 0)
        assert open(result["mismatches"], "rb").read() == (tmp_path / "expected.csv").read_bytes()
