"""tariff.dask.price_csv_files over many exports on a LocalCluster: one
worker against two (a process each, one thread each), on 8 exports of 1
million rows (bench/gen_export.py), file to file. Each cluster is started
and its workers have priced one export before the clock starts, as a
team's long-lived cluster would be. Every output must be byte for byte
tariff-batch --csv's. Target: two workers at least 1.6 times one worker's
throughput, best of ROUNDS each. Exits 1 when it is missed.

Usage: PYTHONPATH=... /usr/bin/python3 bench/dask_bench.py TARIFF_BATCH WORK_DIR [ROUNDS [EXPORTS [ROWS]]]
"""

import filecmp
import glob
import os
import shutil
import subprocess
import sys
import time

import distributed

import tariff.dask

def main():
    batch, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    exports = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    rows = int(sys.argv[5]) if len(sys.argv) > 5 else 1_000_000
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(work, f"dask-{exports}x{rows}")
    os.makedirs(folder, exist_ok=True)

    # The same generated export under each name: the work per file is what is
    # measured, and the outputs are checked each against tariff-batch's.
    one = os.path.join(work, f"export-{rows}.csv")
    if not os.path.exists(one):
        with open(one + ".part", "wb") as f:
            subprocess.run([sys.executable, os.path.join(here, "gen_export.py"), str(rows)], stdout=f, check=True)
        os.rename(one + ".part", one)
    reference = os.path.join(work, f"export-{rows}-reference.csv")
    if not os.path.exists(reference):
        with open(reference + ".part", "wb") as f:
            subprocess.run([batch, "--csv", "-j1", one], stdout=f, check=True)
        os.rename(reference + ".part", reference)
    paths = []
    for i in range(exports):
        path = os.path.join(folder, f"month-{i:02}.csv")
        if not os.path.exists(path):
            shutil.copyfile(one, path)
        paths.append(path)
    size = sum(os.path.getsize(p) for p in paths)


    def timed(workers):
        """The best of rounds, seconds, on a fresh cluster of workers."""
        with distributed.LocalCluster(
            n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None, host="127.0.0.1"
        ) as cluster, distributed.Client(cluster) as client:
            out = os.path.join(work, f"dask-out-{workers}")
            tariff.dask.price_csv_files(paths[:workers], out, client=client)  # every worker warm
            best = float("inf")
            for _ in range(rounds):
                shutil.rmtree(out, ignore_errors=True)
                start = time.perf_counter()
                results = tariff.dask.price_csv_files(paths, out, client=client)
                best = min(best, time.perf_counter() - start)
                if len(results) != exports:
                    sys.exit(f"{workers} worker(s): {len(results)} results for {exports} exports")
                for r in results:
                    if not filecmp.cmp(r["target"], reference, shallow=False):
                        sys.exit(f"{workers} worker(s): {r['target']} differs from tariff-batch --csv's output")
            shutil.rmtree(out, ignore_errors=True)
            return best


    one_worker = timed(1)
    two_workers = timed(2)
    speedup = one_worker / two_workers
    print(f"{exports} exports of {rows} rows ({size / 1e6:.0f} MB), best of {rounds}, on {os.cpu_count()} cores:")
    print(f"  price_csv_files, 1 worker:  {one_worker:7.3f} s {size / one_worker / 1e6:6.0f} MB/s")
    print(f"  price_csv_files, 2 workers: {two_workers:7.3f} s {size / two_workers / 1e6:6.0f} MB/s")
    print(f"  every output byte for byte tariff-batch --csv's")
    met = speedup >= 1.6
    print(f"  two workers {speedup:.2f}x one (target: at least 1.6x): {'met' if met else 'MISSED'}")
    return 0 if met else 1


# The workers are processes that import this file: only the parent runs it.
if __name__ == "__main__":
    sys.exit(main())
