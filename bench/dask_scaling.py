#!/usr/bin/env python3
"""bench/dask_scaling.py CORPUS.html [--rounds N] [--pages-dir DIR]: the Dask links job
(examples/python/links_dask.py) on one worker against two.

Splits the page corpus of scripts/corpus back into its pages (the .tsv beside it gives
each page's size) under DIR, then for each round starts a LocalCluster of one and of two
worker processes, in alternating order, and times the job on it twice: every page read, its
links taken, one JSON Lines file per partition written. The goal is measured on the second
job, as on a cluster that has been up a while; the first job and the cluster's start are
printed apart. Prints medians and the ratios.
"""
import argparse
import contextlib
import io
import os
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples" / "python"))
import links_dask  # noqa: E402


def split_corpus(corpus, folder):
    """The corpus's pages as files in folder, once; their paths."""
    tsv = Path(corpus).with_suffix(".tsv")
    sizes = [int(row.split("\t")[3]) for row in tsv.read_text().splitlines()[2:] if row]
    folder.mkdir(parents=True, exist_ok=True)
    paths = [folder / f"page-{i:05d}.html" for i in range(len(sizes))]
    if all(p.exists() for p in paths):
        return [str(p) for p in paths]
    with open(corpus, "rb") as f:
        for path, size in zip(paths, sizes):
            path.write_bytes(f.read(size))
    return [str(p) for p in paths]


def time_job(pages, workers, out_dir):
    """Times the job twice on one fresh cluster: its first run, on workers that have done
    nothing yet, and a second one, as on a cluster that has been up a while."""
    from distributed import Client

    started = time.perf_counter()
    cluster = links_dask.local_cluster(workers)
    client = Client(cluster)
    try:
        client.run(links_dask.module_version)  # every worker up, the module loaded
        up = time.perf_counter() - started
        seconds = []
        for _ in range(2):
            started = time.perf_counter()
            with contextlib.redirect_stdout(io.StringIO()):  # no progress bar in the timing
                totals = links_dask.run(pages, out_dir, client, 200)
            seconds.append(time.perf_counter() - started)
        return seconds, up, totals
    finally:
        client.close()
        cluster.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("corpus")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--pages-dir", default=None)
    args = ap.parse_args()
    corpus = Path(args.corpus)
    folder = Path(args.pages_dir) if args.pages_dir else corpus.with_name(corpus.stem + "-pages")
    pages = split_corpus(args.corpus, folder)
    out_dir = folder.with_name(folder.name + "-links")
    first = {1: [], 2: []}
    times = {1: [], 2: []}
    ups = {1: [], 2: []}
    totals = None
    for r in range(args.rounds):
        for workers in ((1, 2) if r % 2 == 0 else (2, 1)):
            (once, again), up, totals = time_job(pages, workers, out_dir)
            first[workers].append(once)
            times[workers].append(again)
            ups[workers].append(up)
            print(f"round {r + 1}: {workers} worker(s) {once:.2f} s, again {again:.2f} s "
                  f"(start {up:.2f} s)", file=sys.stderr)
    mb = totals["bytes"] / 1e6
    print(f"Dask links job: {totals['pages']} pages, {mb:.1f} MB, {totals['links']} links, "
          f"{totals['partitions']} partitions; {args.rounds} rounds, medians; "
          f"{os.cpu_count()} cores")
    for workers in (1, 2):
        t = statistics.median(times[workers])
        print(f"  {workers} worker(s): {t:.2f} s ({mb / t:.1f} MB/s), "
              f"spread {min(times[workers]):.2f}-{max(times[workers]):.2f} s; "
              f"first job on the cluster {statistics.median(first[workers]):.2f} s; "
              f"cluster start {statistics.median(ups[workers]):.2f} s")
    ratio = statistics.median(times[1]) / statistics.median(times[2])
    ratio_first = statistics.median(first[1]) / statistics.median(first[2])
    print(f"  two workers against one: {ratio:.2f}x (goal: at least 1.6x); "
          f"first jobs {ratio_first:.2f}x")


if __name__ == "__main__":
    main()
