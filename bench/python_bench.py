#!/usr/bin/env python3
"""The Python package on 10 million jobs against the same formula written
naively in NumPy (binary64 products, then float32, then
np.char.mod('%.2f')): time to price, time to format, and how many charges
the naive version gets wrong; then the Dask recipe on one and on two worker
processes. Exits 1 when a target is missed: price_array no slower than the
naive pricing, format_array at least 5 times faster than np.char.mod.

Usage: PYTHONPATH=BUILD/python/package python3 bench/python_bench.py JOBS_FILE
(JOBS_FILE as bench/gen_jobs.py writes it.)
"""
import sys
import time

import numpy as np
import pandas as pd

import tariff


def naive_price(w, d):
    """What a user writes first: the formula in binary64, stored as float32."""
    w = np.where(np.fmod(w, 10) != 0, w + 10, w).astype(np.float64)
    d = np.where(np.fmod(d, 50) != 0, d + 50, d).astype(np.float64)
    rate = np.select([d < 250, d < 500, d < 1000, d < 2000], [1.0, 0.98, 0.95, 0.92], 0.90)
    charge = (w * 0.5 * d * rate).astype(np.float32)
    return np.where(d < 0, np.float32(np.nan), charge)


def best_of(runs, f):
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def dask_seconds(frame, workers):
    import dask.dataframe as dd
    import distributed

    import tariff.dask

    with distributed.LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1"
    ) as cluster, distributed.Client(cluster) as client:
        client.run(lambda: __import__("tariff"))  # each worker's import, before the clock
        ddf = dd.from_pandas(frame, npartitions=8).persist()  # the data on the workers first
        distributed.wait(ddf)
        # One run: a second would find the first one's results still held.
        seconds, total = best_of(1, lambda: tariff.dask.price_frame(ddf)["charge"].sum().compute())
    assert np.isfinite(total)
    return seconds


def main():
    jobs = pd.read_csv(sys.argv[1], sep=" ", header=None, names=["w", "d"], dtype=np.int64)
    w, d = jobs["w"].to_numpy(), jobs["d"].to_numpy()
    n = len(w)

    naive_s, naive = best_of(3, lambda: naive_price(w, d))
    price_s, charges = best_of(3, lambda: tariff.price_array(w, d))
    wrong = int(np.count_nonzero(naive.view(np.uint32) != charges.view(np.uint32)))
    mod_s, mod_texts = best_of(1, lambda: np.char.mod("%.2f", naive))
    format_s, texts = best_of(3, lambda: tariff.format_array(charges))
    assert len(mod_texts) == len(texts) == n

    print(f"{n} jobs from {sys.argv[1]}, best of 3 (np.char.mod: 1 run):")
    print(f"  naive NumPy pricing (binary64)   {naive_s:6.3f} s, {wrong} charges wrong ({100 * wrong / n:.2f}%)")
    print(f"  tariff.price_array               {price_s:6.3f} s, {naive_s / price_s:5.1f} x faster (target: not slower)")
    print(f"  np.char.mod('%.2f')              {mod_s:6.3f} s")
    print(f"  tariff.format_array              {format_s:6.3f} s, {mod_s / format_s:5.1f} x faster (target: 5 x)")
    for workers in (1, 2):
        print(f"  tariff.dask.price_frame, {workers} worker(s), 8 partitions: {dask_seconds(jobs, workers):6.3f} s")
    missed = [name for name, met in (("price_array", price_s <= naive_s), ("format_array", mod_s >= 5 * format_s)) if not met]
    print("targets met" if not missed else f"MISSED: {' '.join(missed)}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
