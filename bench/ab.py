#!/usr/bin/env python3
"""ab.py OLD NEW CORPUS [SAMPLE] [--rounds N]: two builds of qzhtml timed against each other.

OLD and NEW are release build folders (each with bench/bench_compare and tintcat/tintcat),
for instance one of an earlier commit made in a git worktree. Every measurement is a fresh
process; within each round the two builds run back to back, in alternating order, so both
see the same load. Prints, per bench_compare contender on CORPUS, the medians of CPU time and
the median of the rounds' old ÷ new ratios (libxml2 and memchr are the same code in both
builds: their ratio shows the noise), then NEW's goal ratios. With SAMPLE, also tintcat's
coloured listing of it as whole processes (rusage), old, new and `highlight -O ansi` when
installed.

Ratios within a round are what this machine can compare; absolute times swing by half
between runs minutes apart. The same build given as OLD and NEW shows how far apart two
equal builds come out.
"""
import argparse
import json
import os
import shutil
import statistics

from compare import GOALS, TOOLS, median_ratio, run

CONTENDERS = ["qz-block-all", "qz-callback-all", "qz-block-skip", "libxml2-sax", "memchr"]


def parse_cpu(build, contender, path):
    _, out, _ = run([os.path.join(build, "bench", "bench_compare"), contender, path])
    return json.loads(out)["cpu_seconds"]


def process_cpu(argv):
    with open(os.devnull, "wb") as null:
        _, _, usage = run(argv, stdout=null)
    return usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("corpus")
    ap.add_argument("sample", nargs="?")
    ap.add_argument("--rounds", type=int, default=9)
    args = ap.parse_args()

    times = {(c, w): [] for c in CONTENDERS for w in ("old", "new")}
    for r in range(args.rounds):
        order = ("old", "new") if r % 2 == 0 else ("new", "old")
        for c in CONTENDERS:
            for w in order:
                times[(c, w)].append(parse_cpu(getattr(args, w), c, args.corpus))
    print(f"{args.rounds} rounds on {args.corpus}; CPU seconds, medians")
    for c in CONTENDERS:
        o, n = times[(c, "old")], times[(c, "new")]
        print(f"  {c:16} old {statistics.median(o):.4f}  new {statistics.median(n):.4f}"
              f"  old ÷ new {median_ratio(o, n):.3f}")
    for text, a, b, _, want in GOALS:
        if (a, "new") in times and (b, "new") in times:
            print(f"  new: {text} {median_ratio(times[(a, 'new')], times[(b, 'new')]):.2f}"
                  f" (goal {want})")

    if not args.sample:
        return
    command = dict(TOOLS)
    tools = {w: command["tintcat"](os.path.join(getattr(args, w), "tintcat", "tintcat"),
                                   args.sample) for w in ("old", "new")}
    if shutil.which("highlight"):
        tools["highlight"] = command["highlight"]("highlight", args.sample)
    spent = {k: [] for k in tools}
    for _ in range(args.rounds):
        for k, cmd in tools.items():
            spent[k].append(process_cpu(cmd))
    print(f"tintcat --color=always {args.sample}, whole processes; CPU seconds, medians")
    for k in tools:
        print(f"  {k:10} {statistics.median(spent[k]):.4f}")
    print(f"  old ÷ new {median_ratio(spent['old'], spent['new']):.3f}")
    if "highlight" in spent:
        print(f"  highlight ÷ new {median_ratio(spent['highlight'], spent['new']):.1f} (goal ≥ 150)")


if __name__ == "__main__":
    main()
