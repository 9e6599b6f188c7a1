#!/usr/bin/env python3
"""compare.py: qzhtml against other HTML parsers, one fresh process per measurement.

scripts/bench prepares the programs and inputs and calls this; see README's "Speed".
Each measurement is one process that reads its input into memory and then times one
parse of it (bench_compare, bench/py_htmlparser.py, bench/node/htmlparser2_driver.js all
print {"seconds", "cpu_seconds", "bytes", "checksum"}); its peak RSS comes from wait4.
Figures use the CPU time of the parse (--clock wall for the wall clock): on a shared machine
with more work than cores, wall time mostly measures the neighbours. Rounds are interleaved:
every round runs every contender on every input, starting each input with another
contender, and runs a stress input and its doubled copy back to back, so that a noisy
stretch hits the figures that are compared alike. Figures are medians over rounds; ratios
are taken within a round, then their median. Every measurement is also written as JSON
(--raw).
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

BLOCK = "qz-block-all"

# name: what it does, as the README says it
CONTENDERS = {
    "qz-block-all": "qzhtml on a buffer in memory, StartParsing(span); every kind reported, "
                    "entities decoded, each element's kind, text and tag record read",
    "qz-callback-all": "the same through OnReadAnsiChar, one byte a call from memory",
    "qz-block-skip": "qzhtml on the buffer with every kind skipped (report flags 0)",
    "qz-block-html5": "block-all with the HTML5 reading of tags and UTF-8 character references",
    "libxml2-sax": "libxml2's HTML parser over the buffer, SAX callbacks that only count",
    "gumbo": "gumbo's parse to a tree (it has no lighter mode), freed after the clock stops",
    "htmlparser2": "htmlparser2 10.0.0 under node on a Latin-1 string, handlers that only count",
    "python-html.parser": "Python's html.parser, one feed() of a Latin-1 string, handlers "
                          "that only count",
    "memchr": "the limit: memchr for every '<', counted",
    "python-qzhtml-parse": "the Python module: a loop over qzhtml.parse(bytes) with every kind "
                           "reported, each element a tuple of kind, text, offsets, tag number, "
                           "name and attribute list",
    "python-qzhtml-links": "qzhtml.links(bytes), HTML5 reading: every URL attribute (href, src, "
                           "srcset's URLs, poster, action, ...) decoded, with its tag's offset",
    "python-html.parser-links": "an html.parser subclass collecting the href and src values of "
                                "start tags with their tag's position (getpos)",
}
# The Python module's rows run on the corpus only: html.parser on the stress inputs is
# measured once already, by python-html.parser.
CORPUS_ONLY = {"python-qzhtml-parse", "python-qzhtml-links", "python-html.parser-links"}

STRESS = ["open-comment", "script-near-misses", "entities", "deep-nesting"]

# Hostile inputs (bench_stress_inputs writes them beside the stress inputs): one construct of
# 1 MB and the same construct of 2 MB, never two copies, so that a step that takes time in the
# square of one tag's size shows. Measured in both readings, on a buffer and in tintcat.
HOSTILE = ["attribute-names", "repeated-name", "unknown-tags", "reference-runs", "long-names"]
HOSTILE_WAYS = [
    ("qz-block-all", None),
    ("qz-block-html5", None),
    ("tintcat", lambda exe, f: [exe, "--color=always", f]),
    ("tintcat --html5", lambda exe, f: [exe, "--color=always", "--html5", f]),
    ("qzhtml.links", "python-qzhtml-links"),
    ("qzhtml.links html5=False", "python-qzhtml-links-default"),
]
HOSTILE_GOAL = 2.2

TOOLS = [
    ("tintcat", lambda exe, f: [exe, "--color=always", f]),
    ("tintcat-jsonl", lambda exe, f: [exe, "--format=jsonl", f]),
    ("highlight", lambda exe, f: [exe, "-O", "ansi", "--syntax=html", f]),
    ("bat", lambda exe, f: [exe, "--color=always", "--paging=never", f]),
]


# Ratio goals: (what, numerator contender, denominator contender, test, as written).
GOALS = [
    ("libxml2 SAX time ÷ block-all's", "libxml2-sax", BLOCK, lambda r: r >= 12, "≥ 12"),
    ("block-all time ÷ memchr's", BLOCK, "memchr", lambda r: r <= 4, "≤ 4"),
    ("libxml2 SAX time ÷ callback-all's", "libxml2-sax", "qz-callback-all",
     lambda r: r >= 5, "≥ 5"),
    ("block-skip time ÷ memchr's", "qz-block-skip", "memchr", lambda r: r <= 2, "≤ 2"),
    ("block-html5 time ÷ block-all's", "qz-block-html5", BLOCK, lambda r: r <= 1.15, "≤ 1.15"),
    ("html.parser time ÷ qzhtml.parse's (Python)", "python-html.parser",
     "python-qzhtml-parse", lambda r: r >= 5, "≥ 5"),
    ("html.parser links time ÷ qzhtml.links' (Python)", "python-html.parser-links",
     "python-qzhtml-links", lambda r: r >= 20, "≥ 20"),
]
# The HTML5 reading on every stress input: its time ÷ the default reading's.
HTML5_STRESS_GOAL = 1.5
# qzhtml.links and qzhtml.text against lxml doing the same job (bench/py_lxml.py).
LXML_GOAL = 40


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(argv, stdout=subprocess.PIPE):
    """Runs argv to its end: (wall seconds, stdout text, rusage)."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=stdout, stderr=err, stdin=subprocess.DEVNULL)
        out = p.stdout.read() if stdout == subprocess.PIPE else b""
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.stdout:
            p.stdout.close()
        if p.returncode != 0:
            err.seek(0)
            raise RuntimeError("%s: exit %d: %s" % (" ".join(argv), p.returncode,
                                                    err.read().decode(errors="replace")[-500:]))
    return wall, out.decode(), usage


def median_ratio(a, b):
    """Median over rounds of a[i] / b[i]."""
    return statistics.median(x / y for x, y in zip(a, b))


class Bench:
    def __init__(self, args):
        self.args = args
        self.commands = {
            "htmlparser2": lambda f: [args.node, args.node_driver, args.node_dir, f],
            "python-html.parser": lambda f: [sys.executable, args.py_driver, f],
        }
        for c in ("python-qzhtml-parse", "python-qzhtml-links", "python-html.parser-links"):
            self.commands[c] = lambda f, c=c: [sys.executable, args.py_module_driver, c, f]
        self.contenders = []
        self.seconds = {}  # (input, contender) -> [seconds per round]
        self.rss = {}      # (input, contender) -> [peak RSS bytes per round]
        self.checksums = {}
        self.sizes = {}
        self.raw = []  # every measurement as its driver printed it, and where

    def argv(self, contender, path):
        make = self.commands.get(contender)
        return make(path) if make else [self.args.driver, contender, path]

    def probe(self):
        """Keeps the contenders that run here; says why the others are left out."""
        with tempfile.NamedTemporaryFile(suffix=".html") as f:
            f.write(b"<p class=x>a &amp; b</p><!-- c -->")
            f.flush()
            for c in CONTENDERS:
                if c == "htmlparser2" and not self.args.node:
                    log("compare: leaving out htmlparser2: node or npm is missing")
                    continue
                if c in CORPUS_ONLY and not self.args.py_module_driver:
                    continue
                try:
                    json.loads(run(self.argv(c, f.name))[1])["cpu_seconds"]
                    self.contenders.append(c)
                except (RuntimeError, OSError, ValueError, KeyError) as e:
                    log("compare: leaving out %s: %s" % (c, str(e).strip()))
        if BLOCK not in self.contenders:
            sys.exit("compare: %s does not run; nothing to compare with" % BLOCK)

    def measure(self, groups, rounds):
        """groups: lists of (name, path) measured back to back for each contender."""
        for r in range(rounds):
            for i, group in enumerate(groups):
                k = (r + i) % len(self.contenders)
                for c in self.contenders[k:] + self.contenders[:k]:
                    for name, path in group:
                        if c not in CORPUS_ONLY or name == "corpus":
                            self.measure_one(r, name, path, c)
                log("round %d/%d  %-28s done" % (r + 1, rounds, " + ".join(n for n, _ in group)))

    def measure_one(self, r, name, path, c):
        _, out, usage = run(self.argv(c, path))
        result = json.loads(out)
        seconds = result["cpu_seconds"] if self.args.clock == "cpu" else result["seconds"]
        self.seconds.setdefault((name, c), []).append(max(seconds, 1e-9))
        self.rss.setdefault((name, c), []).append(usage.ru_maxrss * 1024)
        self.sizes[name] = result["bytes"]
        self.raw.append(dict(result, round=r + 1, input=name, peak_rss=usage.ru_maxrss * 1024))
        old = self.checksums.setdefault((name, c), result["checksum"])
        if old != result["checksum"]:
            log("compare: %s on %s gave checksum %s, then %s" % (c, name, old, result["checksum"]))

    def ran(self, name, c):
        return (name, c) in self.seconds

    def mbps(self, name, c):
        return [self.sizes[name] / 1e6 / s for s in self.seconds[(name, c)]]

    def tools(self, sample, rounds, exes):
        """Whole processes, output to /dev/null: seconds per round for each tool, CPU (user
        and system, from wait4) or wall as --clock says."""
        times = {}
        names = [t for t in TOOLS if exes.get(t[0])]
        for r in range(rounds):
            k = r % len(names)
            for tool, make in names[k:] + names[:k]:
                with open(os.devnull, "wb") as null:
                    wall, _, usage = run(make(exes[tool], sample), stdout=null)
                cpu = usage.ru_utime + usage.ru_stime
                times.setdefault(tool, []).append(cpu if self.args.clock == "cpu" else wall)
                self.raw.append({"tool": tool, "round": r + 1, "seconds": wall,
                                 "cpu_seconds": cpu, "peak_rss": usage.ru_maxrss * 1024})
            log("round %d/%d  tools done" % (r + 1, rounds))
        return times


def hostile(bench, stress_dir, rounds, tintcat, py_module_driver=None):
    """Each hostile input at 1 MB and 2 MB, back to back, every way; rows for a table and
    whether every ratio met the goal. A way's time is the parse's (bench_compare, and
    qzhtml.links through py_qzhtml.py) or the whole process's (tintcat, output to
    /dev/null), CPU or wall as --clock says."""
    ways = [(w, make) for w, make in HOSTILE_WAYS
            if make is None or (isinstance(make, str) and py_module_driver) or
            (callable(make) and tintcat)]
    times = {}
    for r in range(rounds):
        for i, name in enumerate(HOSTILE):
            k = (r + i) % len(ways)
            for way, make in ways[k:] + ways[:k]:
                for size in ("", "-2x"):
                    path = os.path.join(stress_dir, name + size + ".html")
                    if make is None or isinstance(make, str):
                        _, out, _ = run([bench.args.driver, way, path] if make is None else
                                        [sys.executable, py_module_driver, make, path])
                        result = json.loads(out)
                        seconds = result["cpu_seconds" if bench.args.clock == "cpu"
                                         else "seconds"]
                    else:
                        with open(os.devnull, "wb") as null:
                            wall, _, usage = run(make(tintcat, path), stdout=null)
                        seconds = (usage.ru_utime + usage.ru_stime
                                   if bench.args.clock == "cpu" else wall)
                    times.setdefault((name + size, way), []).append(max(seconds, 1e-9))
                    bench.raw.append({"hostile": name + size, "way": way, "round": r + 1,
                                      "seconds": seconds})
        log("round %d/%d  hostile inputs done" % (r + 1, rounds))
    rows, met = [], True
    for name in HOSTILE:
        for way, _ in ways:
            once, twice = times[(name, way)], times[(name + "-2x", way)]
            ratio = median_ratio(twice, once)
            met = met and ratio <= HOSTILE_GOAL
            rows.append([name if way == ways[0][0] else "", way,
                         "%.1f" % (statistics.median(once) * 1e3),
                         "%.1f" % (statistics.median(twice) * 1e3), "%.2f" % ratio,
                         "met" if ratio <= HOSTILE_GOAL else "MISSED"])
    return rows, met


def lxml_md(args):
    """qzhtml.links and qzhtml.text against lxml on every page of the corpus, CPU times in
    one process, the two taking turns page by page (bench/py_lxml.py)."""
    _, out, _ = run([sys.executable, args.py_lxml, "--rounds", str(args.rounds), "--json",
                     args.corpus])
    got = json.loads(out)
    rows = []
    for job in ("links", "text"):
        f = got[job]
        r = statistics.median(f["ratio"])
        rows.append(["qzhtml.%s" % job, "%.1f" % (statistics.median(f["qzhtml"]) * 1000),
                     "%.1f" % (statistics.median(f["lxml"]) * 1000), fmt_x(r),
                     "met" if r >= LXML_GOAL else "MISSED"])
    return ["Python against lxml: every page of the corpus (%d pages), the same job, CPU ms, "
            "%d rounds (goal: lxml's time ÷ qzhtml's ≥ %d):" % (got["pages"], args.rounds,
                                                                 LXML_GOAL),
            table(["job", "qzhtml ms", "lxml ms", "lxml ÷ qzhtml", "goal"], rows)]


def warc_md(args):
    """The WARC rows: qzhtml.warc.links over a WARC file made of the sample's pages, against
    zlib inflating it alone and against qzhtml.links on the same pages in memory; the CPU
    times of one process, ways interleaved within each round (bench/py_warc.py)."""
    page = args.tool_sample or args.corpus
    _, out, _ = run([sys.executable, args.py_warc, "--rounds", str(args.rounds), "--json", page])
    got = json.loads(out)
    t = got["times"]
    rows = [[w, "%.1f" % (statistics.median(v) * 1000),
             "%.1f–%.1f" % (min(v) * 1000, max(v) * 1000)] for w, v in t.items()]
    gz = median_ratio(t["warc.gz links"], t["gunzip"])
    share = median_ratio(t["memory links"], t["warc links"])
    return ["WARC input: %d pages of the tool sample as HTTP responses, %.1f MB of WARC "
            "(%.1f MB as .warc.gz, a gzip member per record), one process, CPU ms, %d rounds:"
            % (got["pages"], got["warc_bytes"] / 1e6, got["gz_bytes"] / 1e6, args.rounds),
            table(["way", "ms", "min–max"], rows),
            table(["goal", "wanted", "measured"], [
                ["qzhtml.warc.links on the .warc.gz ÷ zlib inflating it alone", "≤ 1.5",
                 "%s %s" % (fmt_x(gz), "met" if gz <= 1.5 else "MISSED")],
                ["qzhtml.links in memory ÷ qzhtml.warc.links on the WARC file", "≥ 0.8",
                 "%.2f %s" % (share, "met" if share >= 0.8 else "MISSED")]])]


def hostile_md(bench, args, rounds):
    rows, met = hostile(bench, args.stress_dir, rounds, args.tintcat, args.py_module_driver)
    return ["Hostile inputs, 1 MB and 2 MB of one construct, %d rounds, milliseconds of %s "
            "time (bench_compare: the parse; tintcat: the whole process); 2 MB ÷ 1 MB is the "
            "median of the rounds' ratios (goal ≤ %.1f: %s):"
            % (rounds, "CPU" if args.clock == "cpu" else "wall-clock", HOSTILE_GOAL,
               "met" if met else "MISSED"),
            table(["input", "way", "1 MB ms", "2 MB ms", "2 MB ÷ 1 MB", "goal"], rows)]


def fmt_mbps(v):
    return "%.0f" % v if v >= 100 else "%.1f" % v if v >= 1 else "%.2f" % v


def fmt_x(v):
    return "%.0f×" % v if v >= 100 else "%.1f×" % v if v >= 1 else "%.2f×" % v


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    out += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(out)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def chart(path, bench, names, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    cs = bench.contenders
    fig, ax = plt.subplots(figsize=(11, 5.2), dpi=90)
    width = 0.8 / len(cs)
    colours = plt.get_cmap("tab10")
    for j, c in enumerate(cs):
        xs, ys, lo, hi = [], [], [], []
        for i, n in enumerate(names):
            if not bench.ran(n, c):
                continue
            v = bench.mbps(n, c)
            m = statistics.median(v)
            xs.append(i - 0.4 + width * (j + 0.5))
            ys.append(m)
            lo.append(m - min(v))
            hi.append(max(v) - m)
        ax.bar(xs, ys, width, label=c, color=colours(j % 10), yerr=[lo, hi], capsize=1.5,
               error_kw={"elinewidth": 0.6})
    ax.set_yscale("log")
    ax.set_ylabel("MB/s, median of rounds (log scale)")
    ax.set_xticks(range(len(names)))
    ax.set_xticklabels(["%s\n%.0f MB" % (n, bench.sizes[n] / 1e6) for n in names])
    ax.grid(axis="y", which="both", alpha=0.3)
    ax.legend(fontsize=8, ncol=4, loc="upper center", bbox_to_anchor=(0.5, -0.13))
    ax.set_title(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--driver", required=True, help="bench_compare")
    ap.add_argument("--allocs", help="bench_allocs")
    ap.add_argument("--py-driver", help="bench/py_htmlparser.py (needed unless --hostile-only)")
    ap.add_argument("--py-module-driver",
                    help="bench/py_qzhtml.py, for the Python module's rows (qzhtml importable)")
    ap.add_argument("--node", help="node, or nothing to leave htmlparser2 out")
    ap.add_argument("--node-driver")
    ap.add_argument("--node-dir")
    ap.add_argument("--corpus", help="the corpus (needed unless --hostile-only)")
    ap.add_argument("--stress-dir", required=True,
                    help="folder with NAME.html and NAME-2x.html for each stress input")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--tool-sample", help="the page tintcat, highlight and bat list")
    ap.add_argument("--tool-rounds", type=int, default=5)
    ap.add_argument("--tintcat")
    ap.add_argument("--py-warc", help="bench/py_warc.py, for the WARC rows (qzhtml.warc "
                    "importable); it reads the --tool-sample, else the corpus")
    ap.add_argument("--py-lxml", help="bench/py_lxml.py, for the rows against lxml "
                    "(qzhtml and lxml importable); it reads the corpus")
    ap.add_argument("--md", help="write the tables here too")
    ap.add_argument("--png", help="draw the chart here")
    ap.add_argument("--label", default="", help="added to the title, e.g. quick")
    ap.add_argument("--clock", choices=["cpu", "wall"], default="cpu",
                    help="which time of the parse the figures use (default: cpu)")
    ap.add_argument("--raw", help="write every measurement here as JSON")
    ap.add_argument("--source", help="which qzhtml was measured, e.g. its commit")
    ap.add_argument("--hostile-rounds", type=int, default=7,
                    help="rounds over the hostile inputs (default 7: they take milliseconds)")
    ap.add_argument("--hostile-only", action="store_true",
                    help="measure the hostile inputs only (with --tintcat, tintcat too)")
    args = ap.parse_args()

    bench = Bench(args)
    if args.hostile_only:
        md = hostile_md(bench, args, args.hostile_rounds)
        text = "\n\n".join(md) + "\n"
        print(text)
        if args.md:
            with open(args.md, "w") as f:
                f.write(text)
        return
    if not args.py_driver or not args.corpus:
        ap.error("--py-driver and --corpus are needed unless --hostile-only")
    bench.probe()
    inputs = [("corpus", args.corpus)]
    inputs += [(s, os.path.join(args.stress_dir, s + ".html")) for s in STRESS]
    doubled = [(s + "-2x", os.path.join(args.stress_dir, s + "-2x.html")) for s in STRESS]
    started = time.time()
    log("compare: %d rounds of %s on %d inputs"
        % (args.rounds, ", ".join(bench.contenders), len(inputs) + len(doubled)))
    bench.measure([[inputs[0]]] + [[i, d] for i, d in zip(inputs[1:], doubled)], args.rounds)
    names = [n for n, _ in inputs]

    when = datetime.date.today().isoformat()
    machine = "%s, %d cores" % (cpu_model(), os.cpu_count() or 0)
    md = ["Measured %s on %s%s; %d rounds, one process per measurement, medians of the "
          "parse's %s time." % (when, machine, " (%s)" % args.label if args.label else "",
                                args.rounds, "CPU" if args.clock == "cpu" else "wall-clock")]
    if args.source:
        md[0] += " qzhtml: %s." % args.source

    # The main table: one row per input and contender.
    rows = []
    for n in names:
        block = bench.seconds[(n, BLOCK)]
        for c in [c for c in bench.contenders if bench.ran(n, c)]:
            v = bench.mbps(n, c)
            rows.append([
                "%s (%.1f MB)" % (n, bench.sizes[n] / 1e6) if c == bench.contenders[0] else "",
                c, fmt_mbps(statistics.median(v)), "%s–%s" % (fmt_mbps(min(v)), fmt_mbps(max(v))),
                fmt_x(median_ratio(bench.seconds[(n, c)], block)),
                "%.0f" % (max(bench.rss[(n, c)]) / 1e6),
            ])
    md.append(table(["input", "contender", "MB/s", "min–max", "time ÷ block-all's",
                     "peak RSS MB"], rows))
    md.append("Peak RSS: the whole process's, the input in memory included (its size is "
              "given with the input).")
    md.append(table(["contender", "what it does"],
                    [[c, CONTENDERS[c]] for c in bench.contenders]))

    # Twice the input should take twice the time: each stress input against itself twice over.
    stressed = [c for c in bench.contenders if c not in CORPUS_ONLY]
    doubling = {(s, c): median_ratio(bench.seconds[(s + "-2x", c)], bench.seconds[(s, c)])
                for s in STRESS for c in stressed}
    rows = [[c] + ["%.2f" % doubling[(s, c)] for s in STRESS] for c in stressed]
    md.append("Time on each stress input twice over ÷ time on it once (goal ≤ 2.2):")
    md.append(table(["contender"] + STRESS, rows))

    # Goals, each as measured on each input.
    def ratio(n, a, b):
        if (n, a) not in bench.seconds or (n, b) not in bench.seconds:
            return None
        return median_ratio(bench.seconds[(n, a)], bench.seconds[(n, b)])

    # The ratio goals hold for the corpus; on the stress inputs they are shown for reference,
    # and the goal there is to be faster than every other parser.
    rows = []
    for text, a, b, ok, want in GOALS:
        cells = []
        for n in names:
            r = ratio(n, a, b)
            if r is None:
                cells.append("-")
            elif n in STRESS:
                cells.append(fmt_x(r))
            else:
                cells.append("%s %s" % (fmt_x(r), "met" if ok(r) else "MISSED"))
        rows.append([text, want + " (corpus)"] + cells)
    others = [c for c in bench.contenders
              if not c.startswith("qz-") and c != "memchr" and c not in CORPUS_ONLY]
    cells = []
    for n in names:
        rs = [(ratio(n, c, BLOCK), c) for c in others]
        rs = [(r, c) for r, c in rs if r is not None]
        if not rs:
            cells.append("-")
            continue
        r, c = min(rs)
        verdict = ("met" if r > 1 else "MISSED") if n in STRESS else ""
        cells.append(("%s %s (%s)" % (fmt_x(r), verdict, c)).replace("  ", " "))
    rows.append(["fastest other parser's time ÷ block-all's", "> 1 (stress inputs)"] + cells)
    cells = ["-"]
    for s in STRESS:
        r = ratio(s, "qz-block-html5", BLOCK)
        cells.append("-" if r is None else "%s %s" % (
            fmt_x(r), "met" if r <= HTML5_STRESS_GOAL else "MISSED"))
    rows.append(["block-html5 time ÷ block-all's", "≤ %g (stress inputs)" % HTML5_STRESS_GOAL]
                + cells)
    # memchr is the limit, not a parser: its few milliseconds say more about the clock.
    parsers = [c for c in stressed if c != "memchr"]
    cells = ["-"]
    for s in STRESS:
        r, c = max((doubling[(s, c)], c) for c in parsers)
        cells.append("%.2f %s (%s)" % (r, "met" if r <= 2.2 else "MISSED", c))
    rows.append(["2x ÷ 1x time, worst parser", "≤ 2.2"] + cells)
    md.append("Goals (ratios of times within a round, median over rounds):")
    md.append(table(["goal", "wanted"] + names, rows))

    # Heap calls, counted in one more run of each qzhtml way.
    if args.allocs:
        _, out, _ = run([args.allocs] + [p for _, p in inputs])
        by_path = {p: n for n, p in inputs}
        rows = []
        for line in out.splitlines():
            a = json.loads(line)
            mb = a["bytes"] / 1e6
            rows.append([by_path.get(a["file"], a["file"]), a["contender"], a["elements"],
                         a["calls"], "%.2f" % (a["calls"] / mb),
                         "%.2f" % (a["further_calls"] / mb)])
        md.append("Heap calls of qzhtml (every malloc, calloc and realloc in the parse) per MB; "
                  "further: what parsing the input twice over costs beyond once, per MB of the "
                  "second copy (goal ~0: nothing allocated per element once buffers have grown):")
        md.append(table(["input", "way", "elements", "heap calls", "per MB",
                         "further per MB"], rows))

    # The terminal tool against two highlighters, whole processes.
    if args.tool_sample and args.tintcat:
        import shutil
        exes = {"tintcat": args.tintcat, "tintcat-jsonl": args.tintcat,
                "highlight": shutil.which("highlight"),
                "bat": shutil.which("batcat") or shutil.which("bat")}
        walls = bench.tools(args.tool_sample, args.tool_rounds, exes)
        clock = "CPU (user + system)" if args.clock == "cpu" else "wall-clock"
        size = os.path.getsize(args.tool_sample) / 1e6
        rows = []
        for tool, w in walls.items():
            r = median_ratio(w, walls["tintcat"])
            if tool == "tintcat":
                goal = ""
            elif tool == "tintcat-jsonl":
                goal = "met" if r <= 1.0 else "MISSED"
            else:
                goal = "met" if r >= 150 else "MISSED"
            rows.append([tool, "%.3f" % statistics.median(w),
                         "%.3f–%.3f" % (min(w), max(w)), fmt_mbps(size / statistics.median(w)),
                         fmt_x(r) if tool != "tintcat" else "", goal])
        md.append("Terminal tool: whole process, coloured listing of a %.1f MB corpus sample "
                  "to /dev/null, %s seconds, %d rounds (goals: each highlighter's time ÷ "
                  "tintcat's ≥ 150; tintcat-jsonl, the same as JSON Lines, ≤ 1.0):"
                  % (size, clock, args.tool_rounds))
        md.append(table(["tool", "seconds", "min–max", "MB/s", "time ÷ tintcat's", "goal"],
                        rows))

    if args.py_warc:
        md += warc_md(args)

    if args.py_lxml:
        md += lxml_md(args)

    if all(os.path.exists(os.path.join(args.stress_dir, h + ".html")) for h in HOSTILE):
        md += hostile_md(bench, args, args.hostile_rounds)

    md.append("Run took %.0f s." % (time.time() - started))
    text = "\n\n".join(md) + "\n"
    print(text)
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump(bench.raw, f, indent=0)
    if args.md:
        with open(args.md, "w") as f:
            f.write(text)
    if args.png:
        chart(args.png, bench, names,
              "qzhtml and other HTML parsers: MB/s of %s time, median and min–max of %d "
              "rounds\n%s, %s%s" % ("CPU" if args.clock == "cpu" else "wall-clock", args.rounds,
                                   when, machine, " (%s)" % args.label if args.label else ""))
        log("compare: chart in %s" % args.png)


if __name__ == "__main__":
    main()
