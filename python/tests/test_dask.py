"""Pricing a partitioned CSV dataset on a real Dask cluster of two worker
processes: the charges equal tariff-batch's for the same jobs."""

import os
import subprocess

import dask.dataframe as dd
import distributed
import numpy as np
import pandas as pd

import tariff
import tariff.dask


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
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1"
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
