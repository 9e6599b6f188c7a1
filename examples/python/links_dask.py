#!/usr/bin/env python3
"""Every link of every page of a crawl, on a Dask cluster.

    links_dask.py [--out DIR] [--workers N] [--scheduler ADDRESS] PATH...

PATH is a folder (searched for *.html and *.htm at any depth), a file, or a glob such as
'crawl/**/*.html'. The pages are split into partitions of about equal bytes, at least four
per worker and at most --pages pages each; each partition becomes one task that reads its
pages, takes their links with qzhtml.links in its HTML5 reading (href, src, each URL of
srcset and the other URL attributes, character references decoded, text in the page's
encoding) and writes them to DIR/links-NNNNN.jsonl, one JSON object per link:

    {"page": "/abs/path/a.html", "offset": 1234, "link": "https://example.org/"}

where offset is the byte offset of the tag that holds the link (of the UTF-8 form of a
UTF-16 page). A byte of a page's path outside UTF-8 is written as the escape \\udcHH (U+DC00
plus the byte), which json.loads and os.fsencode turn back into the byte. A page that
cannot be read or parsed is reported on standard error with the reason, its links left
out, and the job goes on; the status is then 1. Without --scheduler the
job runs on a LocalCluster of --workers processes on this machine; with it, on the
cluster whose scheduler listens there. Workers of a real cluster need the qzhtml module
installed and the pages and DIR at the same paths (a shared file system).
"""

import argparse
import glob
import json
import logging
import os
import re
import sys
import time
from pathlib import Path

HTML_SUFFIXES = (".html", ".htm")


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


# JSON strings without the cost of json.dumps's set-up on every call.
_json_text = json.JSONEncoder(ensure_ascii=False).encode
# What os.fsdecode makes of a byte outside UTF-8: U+DC80 ... U+DCFF, which UTF-8 cannot hold.
_ESCAPED_BYTE = re.compile("[\udc80-\udcff]")


def _json_string(text):
    """text as a JSON string, a lone surrogate of a path's byte as its \\u escape."""
    encoded = _json_text(text)
    if text.isascii():
        return encoded
    return _ESCAPED_BYTE.sub(lambda m: f"\\u{ord(m.group()):04x}", encoded)


def extract_partition(index, pages, out_dir):
    """One task: the links of some pages into one JSON Lines file; returns its counts."""
    import qzhtml

    out = Path(out_dir) / f"links-{index:05d}.jsonl"
    partial = out.with_name(out.name + ".part")
    counts = {"pages": 0, "links": 0, "bytes": 0, "failed": []}
    # Every page is read into the same buffer, grown when one is bigger: fresh memory for
    # each page would cost more than reading it.
    buffer = bytearray(1 << 20)
    with open(partial, "w", encoding="utf-8") as f:
        for page in pages:
            data, size = None, 0
            try:
                with open(page, "rb") as source:
                    size = os.fstat(source.fileno()).st_size
                    if size >= len(buffer):
                        buffer = bytearray(size + size // 4 + 1)
                    size = source.readinto(buffer)
                    data = memoryview(buffer)[:size]
                    if size == len(buffer):  # the file grew since: read it whole
                        data = memoryview(bytes(buffer) + source.read())
                        size = len(data)
                head = '{"page": ' + _json_string(page) + ', "offset": '
                # A page's lines are written once all of them are made: a page that fails
                # leaves none.
                lines = [f'{head}{offset}, "link": {_json_string(value)}}}\n'
                         for value, offset in qzhtml.links(data)]
            except OSError as error:
                counts["failed"].append(f"{page}: cannot read: {error.strerror or error}")
                continue
            except Exception as error:  # a page's failure is the page's, not the job's
                counts["failed"].append(f"{page}: {type(error).__name__}: {error}")
                continue
            finally:
                if data is not None:
                    data.release()
            f.writelines(lines)
            counts["pages"] += 1
            counts["links"] += len(lines)
            counts["bytes"] += size
    os.replace(partial, out)  # a file that is there is whole
    return counts


def partitions(pages, count, most_pages):
    """The pages in at least count runs of about equal bytes, each of at most most_pages
    pages, in order: equal shares keep every worker busy to the end."""
    sizes = []
    for page in pages:
        try:
            sizes.append(max(os.path.getsize(page), 1))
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

    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        dashboard_address=None, silence_logs=logging.ERROR)


def run(pages, out_dir, client, pages_per_partition):
    """Extracts on the client's cluster with Dask's progress bar; the summed counts."""
    from distributed import progress

    out_dir = Path(out_dir).resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    # A former run's partitions would mix in, whole or left unfinished.
    for old in [*out_dir.glob("links-*.jsonl"), *out_dir.glob("links-*.jsonl.part")]:
        old.unlink()
    workers = max(len(client.scheduler_info()["workers"]), 1)
    chunks = partitions(pages, 4 * workers, pages_per_partition)
    futures = client.map(extract_partition, range(len(chunks)), chunks, out_dir=str(out_dir),
                         pure=False)
    # Dask's text bar, on standard output; asked often, since the job waits for the bar
    # to see the end.
    progress(futures, interval="20ms")
    print()
    totals = {"pages": 0, "links": 0, "bytes": 0, "failed": [], "partitions": len(chunks)}
    for counts in client.gather(futures):
        for key in ("pages", "links", "bytes", "failed"):
            totals[key] += counts[key]
    return totals


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Every link of every page, one JSON Lines file per partition, on Dask.")
    parser.add_argument("paths", nargs="+", metavar="PATH", help="a folder, a file or a glob")
    parser.add_argument("--out", default="links-out", metavar="DIR",
                        help="where the links-NNNNN.jsonl files go (default: links-out)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing cluster's scheduler, e.g. tcp://10.0.0.5:8786")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--pages", type=int, default=200, metavar="N",
                        help="pages per partition at most (default: 200)")
    args = parser.parse_args(argv)
    if args.workers < 1 or args.pages < 1:
        parser.error("--workers and --pages take a number of at least 1")

    pages = page_paths(args.paths)
    if not pages:
        raise SystemExit("links_dask: no HTML files found")

    from distributed import Client

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = local_cluster(args.workers)
        client = Client(cluster)
    try:
        try:
            client.run(module_version)  # on every worker
        except ImportError as error:
            raise SystemExit(f"links_dask: the workers cannot import qzhtml ({error}); "
                             "install the module on every worker") from None
        started = time.perf_counter()
        totals = run(pages, args.out, client, args.pages)
        seconds = time.perf_counter() - started
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    for failure in totals["failed"]:
        print(f"links_dask: {failure}", file=sys.stderr)
    mb = totals["bytes"] / 1e6
    failed = f", {len(totals['failed'])} pages failed" if totals["failed"] else ""
    print(f"{totals['links']} links in {totals['pages']} pages ({mb:.1f} MB) "
          f"in {seconds:.2f} s ({mb / seconds if seconds else 0:.1f} MB/s), "
          f"{totals['partitions']} partitions in {Path(args.out).resolve()}{failed}")
    return 1 if totals["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
