#!/usr/bin/env python3
"""py_lxml.py [--rounds N] [--module DIR]... CORPUS.html: qzhtml.links and qzhtml.text against
lxml doing the same job on every page of a corpus (scripts/corpus), as ratios of CPU time
measured in one process, so that a noisy machine slows both alike.

  links   qzhtml.links(page) / lxml.html.fromstring(page) and iterlinks()
  text    qzhtml.text(page)  / lxml.html.fromstring(page) and text_content()

Each round times every page once with each contender, alternating which goes first; the
figures are the medians over rounds of the corpus's total time and of the ratio lxml's time
/ qzhtml's. With --module given more than once, each DIR (a folder holding a built qzhtml
package, e.g. an older build) is measured in a process of its own, the processes taking
turns round by round, so that the before and the after of a change are compared in one run.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

from corpus_pages import corpus_pages


def one_round(pages, first):
    """{job: (qzhtml seconds, lxml seconds)} of one pass over the pages."""
    import lxml.html
    import qzhtml

    def lxml_links(page):
        return sum(1 for _ in lxml.html.fromstring(page).iterlinks())

    def lxml_text(page):
        return len(lxml.html.fromstring(page).text_content())

    jobs = {"links": (qzhtml.links, lxml_links), "text": (qzhtml.text, lxml_text)}
    result = {}
    for job, (ours, theirs) in jobs.items():
        spent = [0.0, 0.0]
        order = (0, 1) if first == 0 else (1, 0)
        for page in pages:
            for which in order:
                fn = (ours, theirs)[which]
                started = time.thread_time()
                try:
                    fn(page)
                except Exception:  # lxml refuses some pages (no root): both skip them
                    pass
                spent[which] += time.thread_time() - started
        result[job] = spent
    return result


def child(corpus, rounds):
    pages = [p for _, p in corpus_pages(corpus) if p.strip()]
    for r in range(rounds):
        print(json.dumps(one_round(pages, r % 2)), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--module", action="append", default=[],
                        help="a folder holding the qzhtml package to measure (repeatable)")
    parser.add_argument("--json", action="store_true",
                        help="print the figures of the one module as JSON: per job, each "
                        "round's qzhtml and lxml seconds and their ratio")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.corpus, args.rounds)
        return 0
    modules = args.module or [""]
    figures = {m: [] for m in modules}
    for r in range(args.rounds):
        for m in (modules if r % 2 == 0 else modules[::-1]):
            env = dict(os.environ)
            if m:
                env["PYTHONPATH"] = m
            done = subprocess.run([sys.executable, __file__, "--child", "--rounds", "1",
                                   args.corpus], env=env, capture_output=True, text=True,
                                  check=True)
            figures[m].append(json.loads(done.stdout))
    if args.json:
        f = figures[modules[0]]
        pages = sum(1 for _, p in corpus_pages(args.corpus) if p.strip())
        print(json.dumps({"pages": pages, **{job: {
            "qzhtml": [r[job][0] for r in f], "lxml": [r[job][1] for r in f],
            "ratio": [r[job][1] / r[job][0] for r in f]} for job in ("links", "text")}}))
        return 0
    for m in modules:
        print(f"{m or 'qzhtml on the path'} ({args.rounds} rounds, CPU time):")
        for job in ("links", "text"):
            ours = statistics.median(f[job][0] for f in figures[m])
            theirs = statistics.median(f[job][1] for f in figures[m])
            ratio = statistics.median(f[job][1] / f[job][0] for f in figures[m])
            print(f"  {job:5}  qzhtml {ours * 1000:8.1f} ms   lxml {theirs * 1000:8.1f} ms   "
                  f"lxml / qzhtml {ratio:5.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
