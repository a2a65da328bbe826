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
