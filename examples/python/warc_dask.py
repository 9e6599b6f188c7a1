#!/usr/bin/env python3
"""Every link of every HTML page of a crawl's WARC files, on a Dask cluster.

    warc_dask.py [--out DIR] [--workers N] [--scheduler ADDRESS] [--split-size BYTES]
                 PATH_OR_GLOB...

Each PATH_OR_GLOB is a WARC file (.warc.gz, .warc or any name; gzip per record, one gzip
stream or none) or a glob of them, a local path or a URL that fsspec opens (file://, and
s3://... where s3fs is installed). The client lists the files and their sizes, never
their records: each file is one task (or, when larger than --split-size, one task per
range of about that many bytes: see below), which reads its HTML records with
qzhtml.warc, takes their links with
qzhtml.links (resolved against the page's <base href> and its WARC-Target-URI, decoded
with its HTTP charset) and writes, for an input whose name is NAME:

DIR/NAME.links.jsonl.gz, one JSON object per link:

    {"page": "https://example.org/a", "url": "https://example.org/b", "offset": 1234,
     "tag": "a", "attribute": "href", "rel": null, "record": 56789}

    where offset is that of the link's tag in the page and record that of its record in
    the WARC file;

DIR/NAME.manifest.jsonl, one object per HTML record read and per fault, in file order:

    {"uri": "https://example.org/a", "offset": 56789, "status": 200, "links": 12,
     "encoding": "utf-8", "encoding_source": "transport", "error": null}
    {"offset": 61234, "error": "corrupt gzip member: ..."}

    status is the HTTP status (null for a record without one), encoding and its source as
    qzhtml.sniff gives them. A fault (a corrupt record, a file that is not WARC, one that
    cannot be opened) is a row of its own with the offset concerned; the reading goes on
    at the next record. A page whose parse fails has its error in its row.

NAME is the file's name for a local file; for any other (and for local files of the same
name in different folders) the first 12 hex digits of the SHA-1 of its URL, a dash and its
name. Both files are written under a temporary name (.tmp) and renamed once whole, the
manifest last: an input whose manifest is in DIR is done, and a run skips it, so a job
stopped midway resumes where it was. A task cut short leaves only .tmp files, which the
next run overwrites.

The status is 1 when an input read in this run had a fault (each is named on standard
error, with its count and first reason), 0 otherwise. A progress bar shows on standard
error when it is a terminal; Ctrl+C stops the job with status 130.

Without --scheduler the job runs on a LocalCluster of --workers processes; with it, on the
cluster whose scheduler listens there, whose workers need qzhtml (built with its WARC
reader) and fsspec, DIR at the same path (a shared file system) and access to the inputs.

A file larger than --split-size (default 1 GiB; 0 never splits) is read by N tasks of
about that many bytes each, N = ceil(size / split size): part K reads the records that
start in its byte range (qzhtml.warc's start and stop), each from the first record start
in its range (a gzip member, or uncompressed a "WARC/1." line, that opens a whole WARC
header), found without reading what lies before it. The client decides N from the size
alone; each part writes DIR/NAME.partKKKK-of-NNNN.links.jsonl.gz and .manifest.jsonl (as
above, K from 0, four digits), and the parts read in order are row for row what one task
writes for the whole file. A rerun skips the parts whose manifest is there and redoes the
others whole. One gzip stream cannot be split (its records are found only by reading it
from the start): part 0 reads it whole, and each other part writes no links and one
manifest row {"part": K, "note": "..."} saying so. A remote file is copied whole by each
of its parts. A file of 5,000 pages of 21 kB is about 2 s of one worker; docs/scale.md
has the figures.
"""

import argparse
import hashlib
import os
import sys
from pathlib import Path, PurePosixPath

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from links_dask import on_cluster  # noqa: E402


def input_files(patterns):
    """(URL, NAME, SIZE) of each file the paths and globs name, each once, sorted by URL."""
    import fsspec
    from fsspec.implementations.local import LocalFileSystem

    found = {}
    for pattern in patterns:
        fs, path = fsspec.core.url_to_fs(pattern)
        if any(c in path for c in "*?["):
            entries = fs.glob(path, detail=True)
        else:
            try:
                entries = {path: fs.info(path)}
            except FileNotFoundError:
                entries = {}
        files = [name for name, info in entries.items() if info.get("type") == "file"]
        if not files:
            raise SystemExit(f"warc_dask: no such file or match: {pattern}")
        local = isinstance(fs, LocalFileSystem)
        for name in files:
            url = os.path.realpath(name) if local else fs.unstrip_protocol(name)
            found[url] = (local, entries[name].get("size") or 0)
    # A local file keeps its name unless another input has it too.
    names = {}
    for url in found:
        names.setdefault(PurePosixPath(url).name, []).append(url)
    result = []
    for url, (local, size) in sorted(found.items()):
        base = PurePosixPath(url).name
        if not local or len(names[base]) > 1:
            base = f"{hashlib.sha1(url.encode()).hexdigest()[:12]}-{base}"
        result.append((url, base, size))
    return result


def parts(files, split_size):
    """The tasks of the files: (URL, output name, start, stop, part), the byte range
    [start, stop) of records it reads (stop None: to the end) and K of a split file, or
    None for a whole one. The parts are of about split_size bytes each."""
    tasks = []
    for url, name, size in files:
        count = -(-size // split_size) if split_size and size > split_size else 1
        if count == 1:
            tasks.append((url, name, 0, None, None))
            continue
        cuts = [size * k // count for k in range(count)] + [None]
        tasks += [(url, f"{name}.part{k:04d}-of-{count:04d}", cuts[k], cuts[k + 1], k)
                  for k in range(count)]
    return tasks


def byte_size(text):
    """A size in bytes: a number, with K, M, G or T (powers of 1024) after it or not."""
    units = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    try:
        size = int(float(text[:-1] if text[-1:] in units else text) * units.get(text[-1:], 1))
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a size: {text!r}") from None
    if size < 0:
        raise argparse.ArgumentTypeError("a size must not be negative")
    return size


def module_check():
    """Run on a worker: fails there when the module, its WARC reader or fsspec is missing."""
    import fsspec  # noqa: F401
    import qzhtml.warc
    if not qzhtml.warc.AVAILABLE:
        raise ImportError("qzhtml was built without its WARC reader")


# extract_file runs on the workers, which may not have this file: it imports what it uses
# and names no other global of the module.

def extract_file(url, name, out_dir, start=0, stop=None, part=None):
    """One task: the links and the manifest of one WARC file, or of the records that start
    in [start, stop) of it when part (its number) is given; returns their counts."""
    import gzip
    import json
    import os
    import shutil
    import tempfile

    import fsspec
    import qzhtml
    import qzhtml.warc as warc
    from fsspec.implementations.local import LocalFileSystem

    links_path = os.path.join(out_dir, name + ".links.jsonl.gz")
    manifest_path = os.path.join(out_dir, name + ".manifest.jsonl")
    counts = {"url": url if part is None else f"{url} (part {part}, bytes {start}-"
                                              f"{'end' if stop is None else stop})",
              "records": 0, "links": 0, "errors": 0, "first_error": None}
    plain = json.JSONEncoder(ensure_ascii=False).encode
    ascii_only = json.JSONEncoder().encode  # \u escapes for a lone surrogate of a bad URL

    def fault(offset, reason):
        counts["errors"] += 1
        if counts["first_error"] is None:
            counts["first_error"] = f"offset {offset}: {reason}"

    def link_lines(encode, item, links):
        head = f'{{"page": {encode(item.uri)}, "url": '
        tail = f', "record": {item.offset}}}\n'
        return "".join(f'{head}{encode(link.url)}, "offset": {link.offset}, "tag": '
                       f'{encode(link.tag)}, "attribute": {encode(link.attribute)}, "rel": '
                       f'{encode(link.rel)}{tail}' for link in links)

    source = None
    with open(manifest_path + ".tmp", "w", encoding="utf-8") as manifest, \
            open(links_path + ".tmp", "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=3,
                          mtime=0) as out:
        def write_row(row):
            try:
                manifest.write(plain(row) + "\n")
            except UnicodeEncodeError:
                manifest.write(ascii_only(row) + "\n")

        try:
            fs, path = fsspec.core.url_to_fs(url)
            source = fs.open(path, "rb")
            if not isinstance(fs, LocalFileSystem):
                # The reader streams from a descriptor, and reads a file object without one
                # whole into memory: a remote file is copied to the worker's disk first, to
                # a file with no name, gone with the task whatever befalls it. (Through a
                # pipe it could stall: the reader's first read holds the GIL.)
                remote, source = source, tempfile.TemporaryFile()
                with remote:
                    shutil.copyfileobj(remote, source, 1 << 20)
                source.seek(0)
            if part and not warc.splittable(source):
                write_row({"part": part, "note": "one gzip stream cannot be split: part 0 "
                                                 "reads the file whole"})
            source.seek(0)
            items = warc.records(source, start=start, stop=stop)
        except Exception as error:
            items = []
            reason = f"cannot open: {getattr(error, 'strerror', None) or error}"
            write_row({"offset": 0, "error": reason})
            fault(0, reason)
        for item in items:
            if isinstance(item, warc.WarcError):
                write_row({"offset": item.offset, "error": item.reason})
                fault(item.offset, item.reason)
                continue
            counts["records"] += 1
            row = {"uri": item.uri, "offset": item.offset, "status": item.status, "links": 0,
                   "encoding": None, "encoding_source": None, "error": None}
            charset = item.charset
            try:
                try:
                    row["encoding"], row["encoding_source"] = qzhtml.sniff(item.payload, charset)
                except LookupError:  # a label no one knows is no label, as the reader has it
                    charset = None
                    row["encoding"], row["encoding_source"] = qzhtml.sniff(item.payload)
                links = qzhtml.links(item.payload, base_url=item.uri or None, encoding=charset)
                try:
                    lines = link_lines(plain, item, links).encode("utf-8")
                except UnicodeEncodeError:
                    lines = link_lines(ascii_only, item, links).encode("ascii")
            except Exception as error:  # the page's failure, not the file's
                row["error"] = f"{type(error).__name__}: {error}"
                fault(item.offset, row["error"])
            else:
                out.write(lines)
                row["links"] = len(links)
                counts["links"] += len(links)
            write_row(row)
        if source is not None:
            source.close()
    os.replace(links_path + ".tmp", links_path)
    os.replace(manifest_path + ".tmp", manifest_path)  # last: its presence means done
    return counts


def progress_bar(done, total, stream, width=30):
    filled = width * done // total if total else width
    stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} tasks")
    stream.flush()


def run(files, out_dir, client, progress=None, split_size=1 << 30):
    """Extracts the inputs (or their parts) not done yet on the client's cluster; the summed
    counts."""
    from distributed import as_completed

    out_dir = Path(out_dir).resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    done = {entry.name for entry in os.scandir(out_dir)}
    # A file read whole by a former run is done, whatever the split size now.
    whole_done = {url for url, name, _ in files if name + ".manifest.jsonl" in done}
    todo = [task for task in parts(files, split_size)
            if task[0] not in whole_done and task[1] + ".manifest.jsonl" not in done]
    started = {task[0] for task in todo}
    totals = {"files": len(started), "skipped": len(files) - len(started), "records": 0,
              "links": 0, "failed": []}
    if not todo:
        return totals
    urls, names, starts, stops, numbers = zip(*todo)
    futures = client.map(extract_file, urls, names, [str(out_dir)] * len(todo), starts, stops,
                         numbers, pure=False)
    urls = {future.key: url for future, (url, *_) in zip(futures, todo)}
    if progress is not None:
        progress_bar(0, len(todo), progress)
    for count, future in enumerate(as_completed(futures), 1):
        try:
            counts = future.result()
        except Exception as error:  # its worker died over and over: no manifest, a rerun tries
            totals["failed"].append(f"{urls[future.key]}: task failed: "
                                    f"{type(error).__name__}: {error}")
        else:
            totals["records"] += counts["records"]
            totals["links"] += counts["links"]
            if counts["errors"]:
                totals["failed"].append(f"{counts['url']}: {counts['errors']} fault"
                                    f"{'s' if counts['errors'] > 1 else ''}, first at "
                                        f"{counts['first_error']}")
        if progress is not None:
            progress_bar(count, len(todo), progress)
    if progress is not None:
        progress.write("\n")
    totals["failed"].sort()
    return totals


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Every link of every HTML page of WARC files, a links file and a manifest "
                    "per input, on Dask.")
    parser.add_argument("paths", nargs="+", metavar="PATH_OR_GLOB",
                        help="a WARC file or a glob, a local path or an fsspec URL")
    parser.add_argument("--out", default="warc-links", metavar="DIR",
                        help="where the NAME.links.jsonl.gz and NAME.manifest.jsonl files go "
                             "(default: warc-links)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing cluster's scheduler, e.g. tcp://10.0.0.5:8786")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--split-size", type=byte_size, default=1 << 30, metavar="BYTES",
                        help="a file larger than this is read by tasks of about this many "
                             "bytes each, such as 512M or 2G (default: 1G; 0: never split)")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers takes a number of at least 1")

    files = input_files(args.paths)

    totals, seconds = on_cluster(
        "warc_dask", args.scheduler, args.workers, module_check,
        lambda error: f"the workers cannot read WARC files ({error}); install qzhtml with its "
                      "WARC reader and fsspec on every worker",
        lambda client: run(files, args.out, client,
                           progress=sys.stderr if sys.stderr.isatty() else None,
                           split_size=args.split_size))
    if totals is None:
        return 130

    for failure in totals["failed"]:
        print(f"warc_dask: {failure}", file=sys.stderr)
    rate = totals["records"] / seconds if seconds else 0
    skipped = f", {totals['skipped']} done before and skipped" if totals["skipped"] else ""
    faults = f"; {len(totals['failed'])} with faults" if totals["failed"] else ""
    print(f"{totals['links']} links in {totals['records']} pages of {totals['files']} files"
          f"{skipped} in {seconds:.2f} s ({rate:.0f} pages/s){faults}, in "
          f"{Path(args.out).resolve()}")
    return 1 if totals["failed"] else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:  # before the cluster was there, or while it closed
        print("warc_dask: interrupted", file=sys.stderr)
        sys.exit(130)
