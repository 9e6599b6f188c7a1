#!/usr/bin/python3
"""bench/warc_cluster.py [--scratch DIR] [--module DIR] [--pages N] [--files N] [--rounds N]:
the WARC Dask job (examples/python/warc_dask.py) on a separately started cluster, beside a
LocalCluster, with a worker killed and faulty files among the inputs.

Run it with a Python that has dask, distributed and fsspec (Debian's /usr/bin/python3) and
--module the folder of a built qzhtml module (cmake --preset python: build/python/python).
Everything it writes goes under --scratch (default /tmp/warc-cluster); every process it
starts is stopped when it ends, whatever the reason.

1. The input: --pages pages of the corpus (scripts/corpus) under made-up URLs in --files
   WARC files (make_warc.py), made once and kept in DIR/input; and two faulty files in
   DIR/faulty: a copy of the first input with bytes overwritten in its middle, and a file
   that is not WARC at all.
2. A cluster started as on a real one: `dask scheduler` on a free local port and two
   `dask worker` processes (one thread each, under their nannies).
3. --rounds rounds, the order turning each round: the job on a LocalCluster of 1 and of 2
   workers, and on the separate cluster; pages/s as the job reports them (its run, not the
   cluster's start), the client's wall time and max RSS.
4. The job on the separate cluster over the inputs and the faulty files, one worker
   process killed (SIGKILL) --kill-after seconds in, while it is processing a task.
5. One process, no Dask: extract_file of warc_dask.py over every input in a plain loop,
   and the rows qzhtml.warc.links and qzhtml.warc.records give (as the job's tests read
   them). The killed run's output must equal the first exactly (each links file
   decompressed, each manifest), and the second in its links and its manifests' rows but
   the encoding, which only the job adds.
6. --client-files: the client and the scheduler's memory for 10 and 100 files of 200
   pages (hard links to one file) on the separate cluster, and their rerun (all skipped).

Prints each step's figures and the medians; status 1 when an output differs.
"""
import argparse
import gzip
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples" / "python"  # --examples: another copy of the job

started_processes = []  # (Popen, name): stopped by stop_all, whatever happens


def say(*args):
    print(*args, flush=True)


def start(args, name, log, env):
    """A process in a session of its own, so that stopping it stops its children too."""
    with open(log, "wb") as out:
        proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=env,
                                start_new_session=True)
    started_processes.append((proc, name))
    return proc


def stop_all():
    for proc, _ in reversed(started_processes):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    deadline = time.monotonic() + 10
    for proc, _ in reversed(started_processes):
        try:
            proc.wait(max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            pass
        try:  # the group: a nanny's worker outlives a nanny stopped hard
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        if proc.poll() is None:
            proc.wait()
    started_processes.clear()


def on_signal(signum, frame):
    raise SystemExit(f"warc_cluster: stopped by signal {signum}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kb(pid, field="VmRSS"):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except FileNotFoundError:
        pass
    return None


def run_job(env, out, inputs, *, workers=None, scheduler=None, during=None):
    """warc_dask.py as a user runs it: its status, stdout, stderr, wall seconds, the max RSS
    of the client (with a LocalCluster's scheduler and workers, which are its children)."""
    args = [sys.executable, str(EXAMPLES / "warc_dask.py"), "--out", str(out), *inputs]
    args += ["--scheduler", scheduler] if scheduler else ["--workers", str(workers)]
    logs = out.parent / (out.name + ".log")
    with open(logs, "wb") as err, open(str(logs) + ".out", "wb") as stdout:
        begun = time.perf_counter()
        proc = subprocess.Popen(args, stdout=stdout, stderr=err, env=env,
                                start_new_session=True)
        started_processes.append((proc, "job"))
        if during is not None:
            during(proc, begun)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - begun
        proc.returncode = os.waitstatus_to_exitcode(status)
    started_processes.remove((proc, "job"))
    text = Path(str(logs) + ".out").read_text()
    rate = re.search(r"\((\d+) pages/s\)", text)
    seconds = re.search(r" in ([\d.]+) s \(", text)
    return {"status": proc.returncode, "stdout": text.strip(), "stderr": logs.read_text().strip(),
            "wall": wall, "max_rss_kb": usage.ru_maxrss,
            "pages_per_s": int(rate.group(1)) if rate else None,
            "job_s": float(seconds.group(1)) if seconds else None}


def make_input(args, env, scratch):
    folder = scratch / "input"
    stamp = folder / "made"
    want = f"{Path(args.corpus).resolve()} {args.pages} {args.files}"
    if not (stamp.exists() and stamp.read_text() == want):
        shutil.rmtree(folder, ignore_errors=True)
        begun = time.perf_counter()
        subprocess.run([sys.executable, str(EXAMPLES / "make_warc.py"), args.corpus, "--out",
                        str(folder), "--files", str(args.files), "--pages", str(args.pages)],
                       env=env, check=True)
        say(f"input made in {time.perf_counter() - begun:.1f} s")
        stamp.write_text(want)
    files = sorted(folder.glob("crawl-*.warc.gz"))
    say(f"input: {args.pages} pages in {len(files)} files, "
        f"{sum(f.stat().st_size for f in files) / 1e6:.1f} MB, in {folder}")

    faulty = scratch / "faulty"
    shutil.rmtree(faulty, ignore_errors=True)
    faulty.mkdir()
    data = bytearray(files[0].read_bytes())
    middle = len(data) // 2
    data[middle:middle + 64] = bytes(b ^ 0x5A for b in data[middle:middle + 64])
    (faulty / "corrupt.warc.gz").write_bytes(bytes(data))
    (faulty / "notwarc.warc.gz").write_bytes(b"<html>a page, not a crawl</html>\n" * 100)
    return folder, sorted(faulty.iterdir())


class Cluster:
    """A scheduler and two worker processes started apart from the job, as on a cluster."""

    def __init__(self, scratch, env):
        self.address = f"tcp://127.0.0.1:{free_port()}"
        logs = scratch / "logs"
        logs.mkdir(exist_ok=True)
        port = self.address.rsplit(":", 1)[1]
        self.scheduler = start([sys.executable, "-m", "distributed.cli.dask_scheduler",
                                "--host", "127.0.0.1", "--port", port, "--no-dashboard"],
                               "scheduler", logs / "scheduler.log", env)
        for name in ("w1", "w2"):
            start([sys.executable, "-m", "distributed.cli.dask_worker", self.address,
                   "--nworkers", "1", "--nthreads", "1", "--no-dashboard", "--name", name,
                   "--local-directory", str(scratch / "workers")],
                  name, logs / f"{name}.log", env)
        from distributed import Client
        self.client = Client(self.address, timeout=60)
        self.client.wait_for_workers(2, timeout=120)

    def worker_pids(self):
        return self.client.run(os.getpid)  # address -> pid of the worker process

    def scheduler_rss_kb(self):
        return rss_kb(self.scheduler.pid)

    def close(self):
        self.client.close()


def timing_rounds(args, env, scratch, inputs, cluster):
    configs = [("LocalCluster, 1 worker", {"workers": 1}),
               ("LocalCluster, 2 workers", {"workers": 2}),
               ("separate scheduler, 2 worker processes", {"scheduler": cluster.address})]
    results = {name: [] for name, _ in configs}
    for round_ in range(args.rounds):
        order = configs[round_ % 3:] + configs[:round_ % 3]
        for name, how in order:
            out = scratch / "out-timing"
            shutil.rmtree(out, ignore_errors=True)
            got = run_job(env, out, inputs, **how)
            if got["status"] != 0:
                raise SystemExit(f"warc_cluster: the job failed on {name}:\n{got['stderr']}")
            results[name].append(got)
            say(f"round {round_ + 1}, {name}: {got['pages_per_s']} pages/s, job "
                f"{got['job_s']:.2f} s, client wall {got['wall']:.2f} s, max RSS "
                f"{got['max_rss_kb'] / 1024:.1f} MB")
    say("\nmedians:")
    say("| setup | job time | pages/s | ratio to 1 worker | client wall |")
    base = statistics.median(r["pages_per_s"] for r in results[configs[0][0]])
    for name, _ in configs:
        rows = results[name]
        rate = statistics.median(r["pages_per_s"] for r in rows)
        say(f"| {name} | {statistics.median(r['job_s'] for r in rows):.1f} s | {rate:,.0f} | "
            f"{rate / base:.2f} | {statistics.median(r['wall'] for r in rows):.1f} s |")
    # Ratios within each round, the machine's load being what it is.
    for round_ in range(args.rounds):
        one = results[configs[0][0]][round_]["pages_per_s"]
        say(f"round {round_ + 1} ratios to 1 worker: " + ", ".join(
            f"{name}: {results[name][round_]['pages_per_s'] / one:.2f}"
            for name, _ in configs[1:]))
    say(f"outputs of a run: {sum(p.stat().st_size for p in (scratch / 'out-timing').iterdir() if p.suffix == '.gz') / 1e6:.1f} MB of links, "
        f"{sum(p.stat().st_size for p in (scratch / 'out-timing').iterdir() if p.suffix == '.jsonl') / 1e6:.1f} MB of manifests")
    return results


def killed_run(args, env, scratch, inputs, cluster):
    """The job over the inputs and the faulty files, a worker process SIGKILLed midway."""
    out = scratch / "out-killed"
    shutil.rmtree(out, ignore_errors=True)
    pids = cluster.worker_pids()
    victim = sorted(pids)[0]
    report = {"victim": victim, "pid": pids[victim]}

    def kill_midway(proc, begun):
        while time.perf_counter() - begun < args.kill_after and proc.poll() is None:
            time.sleep(0.05)
        while proc.poll() is None:  # while it has a task, not between two
            held = cluster.client.processing().get(victim, ())
            if held:
                tmp = sorted(p.name for p in out.glob("*.tmp")) if out.exists() else []
                os.kill(pids[victim], signal.SIGKILL)
                report.update(at=time.perf_counter() - begun, held=list(map(str, held)),
                              tmp=tmp, done_before=len(list(out.glob("*.manifest.jsonl"))))
                say(f"killed worker {victim} (pid {pids[victim]}) at {report['at']:.1f} s, "
                    f"processing {len(held)} task(s); {report['done_before']} files done, "
                    f"partial: {', '.join(tmp)}")
                return
            time.sleep(0.05)

    got = run_job(env, out, inputs, scheduler=cluster.address, during=kill_midway)
    report["job"] = got
    say(f"job: status {got['status']}, {got['stdout']}")
    say(f"its stderr:\n{got['stderr']}")
    if "at" not in report:
        raise SystemExit("warc_cluster: the job ended before a worker could be killed; "
                         "give a smaller --kill-after")
    try:  # the nanny starts the worker again
        cluster.client.wait_for_workers(2, timeout=60)
        after = cluster.worker_pids()
        report["restarted"] = sorted(set(after.values()) - set(pids.values()))
        say(f"workers after the run: {len(after)}, new worker process(es): {report['restarted']}")
    except Exception as error:
        report["restarted"] = None
        say(f"the killed worker did not come back: {error}")
    left = sorted(p.name for p in out.iterdir() if p.name.endswith(".tmp"))
    report["tmp_left"] = left
    say(f".tmp files left: {left or 'none'}")
    log = (scratch / "logs" / "scheduler.log").read_text(errors="replace")
    report["scheduler_log"] = [line for line in log.splitlines()
                               if "Remove worker" in line or "Lost" in line
                               or "Register worker" in line][-6:]
    say("scheduler log:\n  " + "\n  ".join(report["scheduler_log"]))
    return out, report


def reference(inputs, out):
    """extract_file of the job over each input in this one process, no Dask."""
    sys.path.insert(0, str(EXAMPLES))
    from warc_dask import extract_file, input_files

    out.mkdir(parents=True, exist_ok=True)
    listed = input_files(inputs)
    for url, name in listed:
        extract_file(url, name, str(out))
    return listed


def outputs(folder, name):
    links = gzip.decompress((folder / f"{name}.links.jsonl.gz").read_bytes())
    manifest = (folder / f"{name}.manifest.jsonl").read_bytes()
    return links, manifest


def compare(listed, got, want):
    """Names of the inputs whose outputs differ between the folders got and want: links
    decompressed and manifests, byte for byte and, as a check of the check, row-sorted."""
    differ = []
    for _, name in listed:
        a, b = outputs(got, name), outputs(want, name)
        if a != b or [sorted(x.splitlines()) for x in a] != [sorted(x.splitlines()) for x in b]:
            differ.append(name)
    return differ


def client_files(args, env, scratch, cluster):
    """10 and 100 files of 200 pages: the client's wall and RSS, the scheduler's RSS."""
    one = scratch / "one"
    if not (one / "crawl-00000.warc.gz").exists():
        subprocess.run([sys.executable, str(EXAMPLES / "make_warc.py"), args.corpus, "--out",
                        str(one), "--files", "1", "--pages", "200"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
    rows = []
    for n in (10, 100):
        folder = scratch / f"f{n}"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        for i in range(n):
            os.link(one / "crawl-00000.warc.gz", folder / f"c{i:03d}.warc.gz")
        out = scratch / f"of{n}"
        shutil.rmtree(out, ignore_errors=True)
        before = cluster.scheduler_rss_kb()
        first = run_job(env, out, [f"{folder}/*"], scheduler=cluster.address)
        after = cluster.scheduler_rss_kb()
        again = run_job(env, out, [f"{folder}/*"], scheduler=cluster.address)
        rows.append((n, first, again, before, after))
        say(f"{n} files: client wall {first['wall']:.2f} s, max RSS "
            f"{first['max_rss_kb'] / 1024:.1f} MB; rerun {again['wall']:.2f} s, "
            f"{again['max_rss_kb'] / 1024:.1f} MB; scheduler RSS {before / 1024:.1f} -> "
            f"{after / 1024:.1f} MB ({first['stdout'][:60]}...)")
    return rows


def main():
    global EXAMPLES
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scratch", default="/tmp/warc-cluster", metavar="DIR")
    parser.add_argument("--module", default=str(ROOT / "build" / "python" / "python"),
                        metavar="DIR", help="the folder of the built qzhtml module")
    parser.add_argument("--examples", default=str(EXAMPLES), metavar="DIR",
                        help="the folder of warc_dask.py and make_warc.py (default: the "
                             "repository's), e.g. of the commit the module was built from")
    parser.add_argument("--corpus", default=str(ROOT / "build/bench/corpus/corpus-75M.html"))
    parser.add_argument("--pages", type=int, default=100_000)
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--kill-after", type=float, default=4.0, metavar="S")
    parser.add_argument("--no-client-files", dest="client_files", action="store_false")
    args = parser.parse_args()

    EXAMPLES = Path(args.examples).resolve()
    scratch = Path(args.scratch).resolve()
    if scratch == ROOT or ROOT in scratch.parents:
        parser.error("--scratch must be outside the repository")
    scratch.mkdir(parents=True, exist_ok=True)
    module = str(Path(args.module).resolve())
    sys.path.insert(0, module)
    import qzhtml.warc
    if not qzhtml.warc.AVAILABLE:
        raise SystemExit(f"warc_cluster: {module} has no qzhtml with its WARC reader")
    env = dict(os.environ, PYTHONPATH=module + os.pathsep + os.environ.get("PYTHONPATH", ""))
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    folder, faulty = make_input(args, env, scratch)
    inputs = [f"{folder}/crawl-*.warc.gz"]
    cluster = None
    try:
        cluster = Cluster(scratch, env)
        say(f"cluster: scheduler {cluster.address} (pid {cluster.scheduler.pid}), workers "
            f"{cluster.worker_pids()}, scheduler RSS {cluster.scheduler_rss_kb() / 1024:.1f} MB\n")
        timing_rounds(args, env, scratch, inputs, cluster)
        say("")
        killed_out, report = killed_run(args, env, scratch, inputs + [str(f) for f in faulty],
                                        cluster)
        if args.client_files:
            say("")
            client_files(args, env, scratch, cluster)
        say(f"scheduler max RSS (VmHWM) over it all: "
            f"{rss_kb(cluster.scheduler.pid, 'VmHWM') / 1024:.1f} MB")
    finally:
        if cluster is not None:
            cluster.close()
        stop_all()

    say("\nthe single-process run (extract_file in a plain loop):")
    ref = scratch / "out-single"
    shutil.rmtree(ref, ignore_errors=True)
    begun = time.perf_counter()
    listed = reference(inputs + [str(f) for f in faulty], ref)
    say(f"  {time.perf_counter() - begun:.1f} s for {len(listed)} files")
    differ = compare(listed, killed_out, ref)
    names = sorted(p.name for p in killed_out.iterdir())
    same_files = names == sorted(p.name for p in ref.iterdir())
    say(f"killed run == single-process run: {'yes' if not differ and same_files else 'NO'} "
        f"({len(listed)} files, {len(names)} outputs"
        f"{', differing: ' + ', '.join(differ) if differ else ''}"
        f"{'' if same_files else ', not the same files'})")

    sys.path.insert(0, str(EXAMPLES))
    from make_warc import expected_outputs

    begun = time.perf_counter()
    mismatched = []
    for url, name in listed:
        links, rows = expected_outputs(url)
        got_links, got_manifest = outputs(killed_out, name)
        got_rows = [json.loads(line) for line in got_manifest.decode().splitlines()]
        for row in got_rows:
            row.pop("encoding", None)
            row.pop("encoding_source", None)
        if [json.loads(line) for line in got_links.decode().splitlines()] != links \
                or got_rows != rows:
            mismatched.append(name)
    say(f"killed run == qzhtml.warc.links/records read in one process: "
        f"{'yes' if not mismatched else 'NO: ' + ', '.join(mismatched)} "
        f"({time.perf_counter() - begun:.1f} s)")
    for path in faulty:
        _, manifest = outputs(killed_out, path.name)
        faults = [json.loads(line) for line in manifest.decode().splitlines()
                  if '"uri"' not in line]
        pages = manifest.count(b'"uri"')
        say(f"{path.name}: {pages} pages, faults {faults}")
    return 1 if differ or mismatched or not same_files else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        stop_all()
