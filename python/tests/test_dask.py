"""Pricing a partitioned CSV dataset on a real Dask cluster of two worker
processes, and a pandas frame: the charges, and the figures written to CSV
as the documented recipes write them, equal tariff-batch's for the same
jobs under either tie rule."""

import os
import subprocess

import dask.dataframe as dd
import distributed
import numpy as np
import pandas as pd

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
