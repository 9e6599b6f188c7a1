#!/usr/bin/env python3
"""Every link of every page of a crawl, on a Dask cluster.

    links_dask.py [--out DIR] [--workers N] [--scheduler ADDRESS] [--pages N]
                  [--max-bytes N] [--max-seconds S] PATH...

PATH is a folder (searched for *.html and *.htm at any depth), a file, or a glob such as
'crawl/**/*.html'. The pages are split into partitions of about equal bytes, at least four
per worker and at most --pages pages each; each partition becomes one task that reads its
pages, takes their links with qzhtml.links in its HTML5 reading (href, src, each URL of
srcset and the other URL attributes, character references decoded, text in the page's
encoding) and writes them to DIR/links-NNNNN.jsonl, one JSON object per link:

    {"page": "/abs/path/a.html", "offset": 1234, "link": "https://example.org/"}

where offset is the byte offset of the tag that holds the link (of the UTF-8 form of a
UTF-16 page); "tag", "attribute" and "rel" follow when the module gives them. Beside it,
DIR/manifest-NNNNN.jsonl has one object per page of the partition, read or not:

    {"page": "/abs/path/a.html", "status": "ok", "links": 12, "bytes": 5120,
     "encoding": "utf-8", "encoding_source": "meta", "error": null}

status is "ok" (links 0 for a page without any), "error" (it cannot be read or parsed),
"too-large" (more than --max-bytes, default 64 MiB: not read) or "timeout" (not done in
--max-seconds, default 30: abandoned, its links left out); error gives the reason. The
encoding and where it was found come from qzhtml.sniff when the module has it, else null.
A file is renamed into place once whole, so one that is there is complete.

A byte of a page's path outside UTF-8 is written as the escape \\udcHH (U+DC00 plus the
byte), which json.loads and os.fsencode turn back into the byte. Each page that is not
"ok" is also reported on standard error with its reason and the job goes on; the status
is then 1. Pages are parsed in a child process of each worker, killed and started again
when a page runs over the time limit; --max-seconds 0 parses in the worker itself, with
no limit. A progress bar shows on standard error when it is a terminal. Ctrl+C stops the
job with status 130.

Without --scheduler the job runs on a LocalCluster of --workers processes on this machine;
with it, on the cluster whose scheduler listens there. Workers of a real cluster need the
qzhtml module installed and the pages and DIR at the same paths (a shared file system).
"""

import argparse
import glob
import json
import logging
import marshal
import os
import select
import signal
import subprocess
import sys
import threading
import time
import warnings
from pathlib import Path

HTML_SUFFIXES = (".html", ".htm")
DEFAULT_MAX_BYTES = 64 << 20
DEFAULT_MAX_SECONDS = 30.0
READERS = "links_dask-readers"  # the worker plugin that keeps each worker's reader children


def page_paths(inputs):
    """The pages named by folders, files and globs, each once, in a stable order."""
    found = set()
    for item in inputs:
        path = Path(item)
        if path.is_dir():
            found.update(p for p in path.rglob("*") if p.suffix.lower() in HTML_SUFFIXES and p.is_file())
        elif path.is_file():
            found.add(path)
        else:
            matches = [Path(m) for m in glob.glob(item, recursive=True)]
            if not matches:
                raise SystemExit(f"links_dask: no such file, folder or match: {item}")
            found.update(m for m in matches if m.is_file())
    return sorted({str(p.resolve()) for p in found})  # a page named twice over is read once


def module_version():
    """Run on a worker: fails there when the module is missing."""
    import qzhtml
    return getattr(qzhtml, "__version__", "unknown")


# The functions from here to PageReader also run in the reader child, which gets their code
# alone (a worker of a real cluster may not have this file): they import what they use and
# name no global of the module but each other.

def _string_writer():
    """A function that writes a str as a JSON string, a lone surrogate of a path's byte
    (os.fsdecode makes U+DC80 ... U+DCFF of a byte outside UTF-8) as its \\u escape."""
    import json
    import re

    encode = json.JSONEncoder(ensure_ascii=False).encode  # no set-up cost on every call
    escaped = re.compile("[\udc80-\udcff]")

    def json_string(text):
        encoded = encode(text)
        if text.isascii():
            return encoded
        return escaped.sub(lambda m: f"\\u{ord(m.group()):04x}", encoded)
    return json_string


def read_pages(pages, out, max_bytes, report):
    """Reads the pages in order, appends their links to the file out as JSON lines and calls
    report with each page's manifest row (without its path), whose "end" is the size of out
    once the page's lines are in it."""
    import json
    import os
    import qzhtml

    json_string = _string_writer()
    sniff = getattr(qzhtml, "sniff", None)

    def field(value):
        if isinstance(value, str):
            return json_string(value)
        return json.dumps(value, ensure_ascii=False)

    # Every page is read into the same buffer, grown when one is bigger: fresh memory for
    # each page would cost more than reading it.
    buffer = bytearray(1 << 20)
    # Unbuffered: each page's lines go out in one write, so that a reader killed on the next
    # page leaves them whole.
    with open(out, "ab", buffering=0) as f:
        end = f.seek(0, os.SEEK_END)
        for page in pages:
            row = {"status": "ok", "links": 0, "bytes": 0, "encoding": None,
                   "encoding_source": None, "error": None}
            data = None
            try:
                with open(page, "rb") as source:
                    size = os.fstat(source.fileno()).st_size
                    if size <= max_bytes:
                        want = size + 1  # a byte more tells a file that grew since
                        if want > len(buffer):
                            buffer = bytearray(want + want // 4)
                        size = source.readinto(memoryview(buffer)[:want])
                        data = memoryview(buffer)[:size]
                        if size == want:
                            data = memoryview(bytes(data) + source.read(max_bytes + 1 - size))
                            size = len(data)
                row["bytes"] = size
                if size > max_bytes:
                    row.update(status="too-large",
                               error=f"{size} bytes, over the limit of {max_bytes}")
                    report(dict(row, end=end))
                    continue
                if sniff is not None:
                    row["encoding"], row["encoding_source"] = sniff(data)
                head = '{"page": ' + json_string(page) + ', "offset": '
                links = qzhtml.links(data)
                # A page's lines are written once all of them are made: a page that fails
                # leaves none.
                if links and hasattr(links[0], "tag"):
                    lines = [f'{head}{link[1]}, "link": {json_string(link[0])}, "tag": '
                             f'{field(link.tag)}, "attribute": {field(link.attribute)}, '
                             f'"rel": {field(getattr(link, "rel", None))}}}\n' for link in links]
                else:
                    lines = [f'{head}{link[1]}, "link": {json_string(link[0])}}}\n'
                             for link in links]
            except OSError as error:
                row.update(status="error", error=f"cannot read: {error.strerror or error}")
            except Exception as error:  # a page's failure is the page's, not the job's
                row.update(status="error", error=f"{type(error).__name__}: {error}")
            else:
                text = "".join(lines).encode("utf-8")
                f.write(text)
                end += len(text)
                row["links"] = len(lines)
            finally:
                if data is not None:
                    data.release()
            report(dict(row, end=end))


def _reader_main(parent):
    """A reader child: one request per line on standard input (the pages, the links file,
    the byte limit), one manifest row per page on standard output, then "done"."""
    import json
    import os
    import signal
    import sys

    signal.signal(signal.SIGINT, signal.SIG_IGN)  # Ctrl+C is the job's to handle
    try:  # killed with its worker, even in the middle of a page
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent:
        return
    rows = sys.stdout.fileno()

    def send(row):
        os.write(rows, (json.dumps(row) + "\n").encode())

    try:
        send({"ready": True})
        for line in sys.stdin.buffer:
            request = json.loads(line)
            read_pages(request["pages"], request["out"], request["max_bytes"], send)
            send({"done": True})
    except BrokenPipeError:  # the worker is gone
        pass


# The child's interpreter builds the functions above from their marshalled code (the same
# Python as the worker's) and runs _reader_main.
_BOOT = ("import marshal, sys, types\n"
         "code = marshal.loads(sys.stdin.buffer.read(int(sys.argv[1])))\n"
         "names = {'__builtins__': __builtins__, '__name__': 'links_dask_reader'}\n"
         "names.update((k, types.FunctionType(c, names, k)) for k, c in code.items())\n"
         "names['_reader_main'](int(sys.argv[2]))\n")


class ReaderTimeout(Exception):
    pass


class PageReader:
    """Reads pages in a child process that is killed, and started again for the pages
    after, when one of them takes longer than the limit. The parse is C++ that holds no
    GIL and cannot be stopped in the thread that runs it; a thread left to finish would
    keep its core and its memory, maybe for hours, while a killed process gives both back.
    The child lives from page to page and task to task, so the normal path costs a line
    on a pipe per page."""

    def __init__(self):
        self.child = None
        self.pending, self.taken = b"", 0  # rows read from the child, and how far used

    def _row(self, deadline):
        newline = self.pending.find(b"\n", self.taken)
        while newline < 0:
            wait = deadline - time.monotonic()
            if wait <= 0 or not select.select([self.child.stdout], [], [], wait)[0]:
                raise ReaderTimeout
            # A moment more lets rows gather, so that one wake-up takes many pages' rows:
            # waking for each page would double the time of a crawl of small pages.
            time.sleep(0.002)
            chunk = os.read(self.child.stdout.fileno(), 1 << 20)
            if not chunk:
                raise EOFError
            self.pending = self.pending[self.taken:] + chunk
            self.taken = 0
            newline = self.pending.find(b"\n")
        line = self.pending[self.taken:newline]
        self.taken = newline + 1
        return json.loads(line)

    def _start(self):
        import qzhtml

        code = marshal.dumps({f.__name__: f.__code__
                              for f in (_string_writer, read_pages, _reader_main)})
        env = dict(os.environ)
        # The child imports the module this process has, wherever it was found.
        here = os.path.dirname(os.path.dirname(os.path.abspath(qzhtml.__file__)))
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [here, env.get("PYTHONPATH")]))
        self.child = subprocess.Popen(
            [sys.executable, "-c", _BOOT, str(len(code)), str(os.getpid())],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.pending, self.taken = b"", 0
        self.child.stdin.write(code)
        self.child.stdin.flush()
        try:
            self._row(time.monotonic() + 60)  # "ready": its start is not the first page's time
        except (ReaderTimeout, EOFError):
            self.close()
            raise RuntimeError("links_dask: the page reader did not start") from None

    def close(self):
        """Kills the child, if any; returns how it ended."""
        child, self.child = self.child, None
        if child is None:
            return None
        child.kill()
        child.stdin.close()
        child.stdout.close()
        return child.wait()

    def read(self, pages, out, max_bytes, max_seconds, report):
        """read_pages in the child, with a page that overruns max_seconds reported as a
        timeout and its lines, if any were written, cut from out."""
        start = 0
        while start < len(pages):
            if self.child is not None and self.child.poll() is not None:
                # Gone between tasks: the death signal follows the thread that started it.
                self.close()
            if self.child is None:
                self._start()
            end = os.path.getsize(out)
            request = json.dumps({"pages": pages[start:], "out": out, "max_bytes": max_bytes})
            try:
                self.child.stdin.write(request.encode() + b"\n")
                self.child.stdin.flush()
            except BrokenPipeError:
                self.close()
                continue
            for index in range(start, len(pages)):
                try:
                    row = self._row(time.monotonic() + max_seconds)
                except (ReaderTimeout, EOFError) as stop:
                    ended = self.close()
                    os.truncate(out, end)
                    if isinstance(stop, ReaderTimeout):
                        status, error = "timeout", f"not done in {max_seconds:g} s: abandoned"
                    else:
                        status, error = "error", f"the reader died (status {ended})"
                    try:
                        size = os.path.getsize(pages[index])
                    except OSError:
                        size = 0
                    report({"status": status, "links": 0, "bytes": size, "encoding": None,
                            "encoding_source": None, "error": error})
                    start = index + 1
                    break
                end = row["end"]
                report(row)
            else:
                try:
                    self._row(time.monotonic() + max(max_seconds, 10))  # "done"
                except (ReaderTimeout, EOFError):
                    self.close()
                start = len(pages)


class Readers:
    """A worker plugin: the worker's idle PageReaders, one per task running at a time,
    killed when the worker closes or the plugin is registered again by another job."""
    name = READERS

    def setup(self, worker=None):
        self.idle = []
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            return self.idle.pop() if self.idle else PageReader()

    def give(self, reader):
        with self.lock:
            self.idle.append(reader)

    def teardown(self, worker=None):
        with self.lock:
            for reader in self.idle:
                reader.close()
            self.idle.clear()


def _worker_readers():
    try:
        from distributed import get_worker
        return get_worker().plugins.get(READERS)
    except (ImportError, ValueError):  # not in a worker's task
        return None


def extract_partition(index, pages, out_dir, max_bytes=DEFAULT_MAX_BYTES,
                      max_seconds=DEFAULT_MAX_SECONDS):
    """One task: the links of some pages into one JSON Lines file and their manifest
    rows into another; returns their counts."""
    out = Path(out_dir) / f"links-{index:05d}.jsonl"
    manifest = Path(out_dir) / f"manifest-{index:05d}.jsonl"
    links_part = out.with_name(out.name + ".part")
    manifest_part = manifest.with_name(manifest.name + ".part")
    counts = {"pages": 0, "links": 0, "bytes": 0, "failed": [], "statuses": {}}
    json_string = _string_writer()
    links_part.write_bytes(b"")
    with open(manifest_part, "w", encoding="utf-8") as rows:
        paths = iter(pages)

        def report(row):
            page = next(paths)
            row.pop("end", None)  # the reader's, not the manifest's
            rows.write('{"page": ' + json_string(page) + ", " + json.dumps(row)[1:] + "\n")
            status = row["status"]
            counts["statuses"][status] = counts["statuses"].get(status, 0) + 1
            if status == "ok":
                counts["pages"] += 1
                counts["links"] += row["links"]
                counts["bytes"] += row["bytes"]
            else:
                counts["failed"].append(f"{page}: {status}: {row['error']}")

        if not max_seconds:
            read_pages(pages, str(links_part), max_bytes, report)
        else:
            readers = _worker_readers()
            reader = readers.take() if readers is not None else PageReader()
            try:
                reader.read(pages, str(links_part), max_bytes, max_seconds, report)
            except BaseException:
                reader.close()
                raise
            if readers is not None:
                readers.give(reader)
            else:
                reader.close()
    os.replace(links_part, out)  # a file that is there is whole; the manifest comes last
    os.replace(manifest_part, manifest)
    return counts


def partitions(pages, count, most_pages, max_bytes=None):
    """The pages in at least count runs of about equal bytes, each of at most most_pages
    pages, in order: equal shares keep every worker busy to the end. A page over max_bytes
    weighs nothing: it is not read."""
    sizes = []
    for page in pages:
        try:
            size = os.path.getsize(page)
            sizes.append(1 if max_bytes is not None and size > max_bytes else max(size, 1))
        except OSError:
            sizes.append(1)  # its task reports it
    count = max(count, -(-len(pages) // most_pages))
    share = sum(sizes) / count
    chunks, chunk, taken = [], [], 0
    for page, size in zip(pages, sizes):
        if chunk and (taken + size / 2 > share * (len(chunks) + 1) or len(chunk) == most_pages):
            chunks.append(chunk)
            chunk = []
        chunk.append(page)
        taken += size
    if chunk:
        chunks.append(chunk)
    return chunks


def local_cluster(workers):
    """A cluster of this machine: worker processes of one thread each, since the work holds
    the GIL but for the parse; no dashboard, errors only in the log."""
    from distributed import LocalCluster

    # The workers start with Ctrl+C ignored, and keep it so (exec keeps an ignored signal):
    # the job's process alone handles it, without a traceback from each worker. One pressed
    # while they start is lost.
    handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    # Its notes go to the log, not to the user: the scheduler's port taken by another
    # cluster (it takes a free one), a former cluster's folders cleared.
    warnings.filterwarnings("ignore", message="Port .* is already in use")
    logging.getLogger("distributed").setLevel(logging.ERROR)
    try:
        return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                            dashboard_address=None, silence_logs=logging.ERROR)
    finally:
        signal.signal(signal.SIGINT, handler)


def progress_bar(done, total, stream, width=30):
    filled = width * done // total if total else width
    stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} partitions")
    stream.flush()


def run(pages, out_dir, client, pages_per_partition, max_bytes=DEFAULT_MAX_BYTES,
        max_seconds=DEFAULT_MAX_SECONDS, progress=None):
    """Extracts on the client's cluster; the summed counts. progress, a stream, gets a
    bar."""
    from distributed import as_completed

    out_dir = Path(out_dir).resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    # A former run's partitions would mix in, whole or left unfinished.
    for pattern in ("links-*.jsonl", "manifest-*.jsonl", "links-*.jsonl.part",
                    "manifest-*.jsonl.part"):
        for old in out_dir.glob(pattern):
            old.unlink()
    if max_seconds:
        client.register_worker_plugin(Readers(), name=READERS)  # the former job's children go
    workers = max(len(client.scheduler_info()["workers"]), 1)
    chunks = partitions(pages, 4 * workers, pages_per_partition, max_bytes)
    futures = client.map(extract_partition, range(len(chunks)), chunks, out_dir=str(out_dir),
                         max_bytes=max_bytes, max_seconds=max_seconds, pure=False)
    totals = {"pages": 0, "links": 0, "bytes": 0, "failed": [], "statuses": {},
              "partitions": len(chunks)}
    if progress is not None:
        progress_bar(0, len(chunks), progress)
    for done, future in enumerate(as_completed(futures), 1):
        counts = future.result()
        for key in ("pages", "links", "bytes", "failed"):
            totals[key] += counts[key]
        for status, n in counts["statuses"].items():
            totals["statuses"][status] = totals["statuses"].get(status, 0) + n
        if progress is not None:
            progress_bar(done, len(chunks), progress)
    if progress is not None:
        progress.write("\n")
    totals["failed"].sort()
    return totals


def quiet_distributed():
    """Nothing more from distributed's loggers: a cluster that closes, the more so after
    Ctrl+C, logs streams and workers that went away, which are no news to the user."""
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)


def on_cluster(name, scheduler, workers, check, missing, job):
    """Runs job(client) on the cluster whose scheduler listens at scheduler, else on a
    LocalCluster of workers processes, once check has run on every worker (an ImportError
    there stops the program with name and missing(error)). Returns job's result and its
    seconds; (None, 0) after Ctrl+C, which it reports in one line. The cluster closes
    quietly either way."""
    from distributed import Client

    cluster = client = None
    try:
        if scheduler:
            client = Client(scheduler)
        else:
            cluster = local_cluster(workers)
            client = Client(cluster)
        try:
            client.run(check)  # on every worker
        except ImportError as error:
            raise SystemExit(f"{name}: {missing(error)}") from None
        started = time.perf_counter()
        result = job(client)
        return result, time.perf_counter() - started
    except KeyboardInterrupt:
        quiet_distributed()
        print(f"\n{name}: interrupted" if sys.stderr.isatty() else f"{name}: interrupted",
              file=sys.stderr)
        return None, 0
    finally:
        quiet_distributed()
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Every link of every page, one JSON Lines file per partition with a "
                    "manifest of its pages, on Dask.")
    parser.add_argument("paths", nargs="+", metavar="PATH", help="a folder, a file or a glob")
    parser.add_argument("--out", default="links-out", metavar="DIR",
                        help="where the links-NNNNN.jsonl and manifest-NNNNN.jsonl files go "
                             "(default: links-out)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing cluster's scheduler, e.g. tcp://10.0.0.5:8786")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--pages", type=int, default=200, metavar="N",
                        help="pages per partition at most (default: 200)")
    parser.add_argument("--max-bytes", type=int, default=DEFAULT_MAX_BYTES, metavar="N",
                        help="a larger page is reported too-large, not read "
                             f"(default: {DEFAULT_MAX_BYTES}, 64 MiB)")
    parser.add_argument("--max-seconds", type=float, default=DEFAULT_MAX_SECONDS, metavar="S",
                        help="a page not done in S seconds is reported as a timeout and "
                             "abandoned; 0: no limit, pages parsed in the workers themselves "
                             f"(default: {DEFAULT_MAX_SECONDS:g})")
    args = parser.parse_args(argv)
    if args.workers < 1 or args.pages < 1:
        parser.error("--workers and --pages take a number of at least 1")
    if args.max_bytes < 0 or args.max_seconds < 0:
        parser.error("--max-bytes and --max-seconds take a number of at least 0")

    pages = page_paths(args.paths)
    if not pages:
        raise SystemExit("links_dask: no HTML files found")

    totals, seconds = on_cluster(
        "links_dask", args.scheduler, args.workers, module_version,
        lambda error: f"the workers cannot import qzhtml ({error}); install the module on every "
                      "worker",
        lambda client: run(pages, args.out, client, args.pages, args.max_bytes, args.max_seconds,
                           progress=sys.stderr if sys.stderr.isatty() else None))
    if totals is None:
        return 130

    for failure in totals["failed"]:
        print(f"links_dask: {failure}", file=sys.stderr)
    mb = totals["bytes"] / 1e6
    others = ", ".join(f"{n} {status}" for status, n in sorted(totals["statuses"].items())
                       if status != "ok")
    print(f"{totals['links']} links in {totals['pages']} pages ({mb:.1f} MB) "
          f"in {seconds:.2f} s ({mb / seconds if seconds else 0:.1f} MB/s), "
          f"{totals['partitions']} partitions in {Path(args.out).resolve()}"
          f"{f'; not read: {others}' if others else ''}")
    return 1 if totals["failed"] else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:  # before the cluster was there, or while it closed
        print("links_dask: interrupted", file=sys.stderr)
        sys.exit(130)
