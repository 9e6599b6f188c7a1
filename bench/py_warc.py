#!/usr/bin/env python3
"""py_warc.py [--rounds N] CORPUS.html: the links of a WARC file against the work around them.

Writes the corpus's pages (scripts/corpus) as HTTP responses with made-up URLs into a WARC
file, one gzip member per record, and uncompressed, in a scratch folder; then, in
alternating order each round, times on the CPU:
  gunzip          zlib inflating every member of the .warc.gz, nothing else
  warc.gz links   qzhtml.warc.links over the .warc.gz
  warc links      qzhtml.warc.links over the uncompressed WARC
  memory links    qzhtml.links(page, base_url=uri, encoding="utf-8") over the same pages
                  in memory (the charset the records declare)
and prints the medians with two ratios: warc.gz links / gunzip (goal at most 1.5) and
memory links / warc links, the uncompressed WARC's share of the in-memory speed (goal at
least 0.8).
"""
import argparse
import collections
import gzip
import io
import json
import os
import statistics
import sys
import tempfile
import time
import zlib

import qzhtml
import qzhtml.warc

from corpus_pages import corpus_pages


def record(uri, page, n):
    http = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            b"Content-Length: %d\r\n\r\n" % len(page)) + page
    head = (f"WARC/1.1\r\nWARC-Type: response\r\nWARC-Target-URI: {uri}\r\n"
            f"WARC-Date: 2026-12-17T00:00:00Z\r\n"
            f"WARC-Record-ID: <urn:uuid:00000000-0000-0000-0000-{n:012d}>\r\n"
            f"Content-Type: application/http; msgtype=response\r\n"
            f"Content-Length: {len(http)}\r\n\r\n").encode()
    return head + http + b"\r\n\r\n"


def inflate_members(data):
    """Every gzip member of data inflated with zlib; the bytes out."""
    out = 0
    while data:
        d = zlib.decompressobj(31)
        out += len(d.decompress(data))
        data = d.unused_data
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("corpus")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--json", action="store_true",
                    help="print every time as JSON instead, for compare.py's table")
    args = ap.parse_args()
    pages = [(f"https://site{n % 97}.example/path/{n}/page.html", p)
             for n, (_, p) in enumerate(corpus_pages(args.corpus)) if p.strip()]
    with tempfile.TemporaryDirectory() as scratch:
        plain_path, gz_path = os.path.join(scratch, "c.warc"), os.path.join(scratch, "c.warc.gz")
        with open(plain_path, "wb") as plain, open(gz_path, "wb") as gz:
            for n, (uri, page) in enumerate(pages):
                r = record(uri, page, n)
                plain.write(r)
                gz.write(gzip.compress(r, 6))
        with open(gz_path, "rb") as f:
            gz_bytes = f.read()
        # The same links both ways, and no fault, or the times compare different work.
        from_warc = list(qzhtml.warc.links(plain_path))
        if any(isinstance(item, qzhtml.warc.WarcError) for item in from_warc):
            sys.exit("py_warc.py: the WARC file made here has faults")
        in_memory = [(uri,) + tuple(link[:4]) for uri, page in pages
                     for link in qzhtml.links(page, base_url=uri, encoding="utf-8")]
        if [tuple(item[:5]) for item in from_warc] != in_memory:
            sys.exit("py_warc.py: the WARC file's links differ from the pages' in memory")

        # Both sides hand every link to the same consumer, which does nothing with it: what
        # is timed is what the library takes to give them.
        def links_of(path):
            collections.deque(qzhtml.warc.links(path), maxlen=0)

        def memory_links():
            for uri, page in pages:
                collections.deque(qzhtml.links(page, base_url=uri, encoding="utf-8"), maxlen=0)

        ways = {"gunzip": lambda: inflate_members(gz_bytes),
                "warc.gz links": lambda: links_of(gz_path),
                "warc links": lambda: links_of(plain_path),
                "memory links": memory_links}
        times = {w: [] for w in ways}
        names = list(ways)
        for r in range(args.rounds):
            for w in names[r % len(names):] + names[:r % len(names)]:
                started = time.process_time()
                ways[w]()
                times[w].append(time.process_time() - started)
        if args.json:
            print(json.dumps({"pages": len(pages), "warc_bytes": os.path.getsize(plain_path),
                              "gz_bytes": len(gz_bytes), "times": times}))
            return 0
        med = {w: statistics.median(t) for w, t in times.items()}
        print(f"{len(pages)} pages, {os.path.getsize(plain_path) / 1e6:.1f} MB of WARC, "
              f"{len(gz_bytes) / 1e6:.1f} MB gzipped; {args.rounds} rounds, CPU ms:")
        for w in names:
            print(f"  {w:14} {med[w] * 1000:8.1f}")
        print(f"  warc.gz links / gunzip: {med['warc.gz links'] / med['gunzip']:.2f} (goal <= 1.5)")
        print(f"  memory links / warc links: {med['memory links'] / med['warc links']:.2f} "
              f"(goal >= 0.8)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
