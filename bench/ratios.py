#!/usr/bin/env python3
"""ratios.py RESULTS.json: throughput per input and parser from a bench_parsers JSON file,
and how many times faster qzhtml's rows are than each competitor. Uses the median of
repetitions when there are several."""
import json
import sys

# qzhtml_none does no output at all, so it stays out of the ratios.
QZ = ["qzhtml_all", "qzhtml_default"]
OTHERS = ["libxml2_sax", "libxml2_tree", "gumbo"]


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # (input, parser) -> MiB/s: the median where repetitions gave one, else the mean of runs.
    medians, plain = {}, {}
    for run in runs:
        if run.get("error_occurred") or "bytes_per_second" not in run:
            continue
        key = tuple(run["run_name"].split("/", 1))
        mib = run["bytes_per_second"] / 2**20
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[key] = mib
        else:
            plain.setdefault(key, []).append(mib)
    speed = {k: sum(v) / len(v) for k, v in plain.items()}
    speed.update(medians)
    return speed


def main():
    speed = load(sys.argv[1])
    inputs = list(dict.fromkeys(k[0] for k in speed))
    parsers = [p for p in list(dict.fromkeys(k[1] for k in speed))]
    width = max([len(i) for i in inputs] + [5])

    print("\nThroughput, MiB/s (CPU time)")
    print("input".ljust(width), *[p.rjust(max(len(p), 8)) for p in parsers])
    for i in inputs:
        cells = []
        for p in parsers:
            v = speed.get((i, p))
            cells.append(("%.1f" % v if v else "-").rjust(max(len(p), 8)))
        print(i.ljust(width), *cells)

    others = [o for o in OTHERS if o in parsers]
    if not others:
        print("\nNo competitor rows (libxml2 and gumbo were not found at build time).")
        return
    print("\nTimes faster than the competitor (qzhtml MiB/s / competitor MiB/s)")
    heads = ["%s/%s" % (q.replace("qzhtml_", ""), o) for q in QZ for o in others if q in parsers]
    print("input".ljust(width), *[h.rjust(max(len(h), 6)) for h in heads])
    slowest = None
    for i in inputs:
        cells = []
        for q in QZ:
            if q not in parsers:
                continue
            for o in others:
                a, b = speed.get((i, q)), speed.get((i, o))
                r = a / b if a and b else None
                if r is not None and (slowest is None or r < slowest[0]):
                    slowest = (r, i, q, o)
                h = "%s/%s" % (q.replace("qzhtml_", ""), o)
                cells.append(("%.2fx" % r if r else "-").rjust(max(len(h), 6)))
        print(i.ljust(width), *cells)
    if slowest:
        r, i, q, o = slowest
        verdict = "faster" if r > 1 else "NOT faster"
        print("\nSmallest margin: %s vs %s on %s: %.2fx (%s)" % (q, o, i, r, verdict))


if __name__ == "__main__":
    main()
