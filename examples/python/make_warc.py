#!/usr/bin/env python3
"""WARC files made from HTML pages, to try the WARC jobs on without a crawl.

    make_warc.py --out DIR [--files N] [--pages N] CORPUS.html

CORPUS.html is a benchmark corpus (its pages cut by the .tsv beside it, as scripts/
check-corpus does). --pages pages, the corpus's repeated as needed, each under a made-up
URL of its own, go as HTTP responses into --files files DIR/crawl-NNNNN.warc.gz, one gzip
member per record, a warcinfo record first. The functions are what the tests write their
files with.
"""

import argparse
import gzip
import os
import uuid
from pathlib import Path


def record(uri, block, *, type="response", content_type="application/http; msgtype=response",
           date="2026-01-01T00:00:00Z"):
    """One WARC record whose block is given whole."""
    head = (f"WARC/1.0\r\nWARC-Type: {type}\r\n"
            + (f"WARC-Target-URI: {uri}\r\n" if uri else "")
            + f"WARC-Date: {date}\r\nWARC-Record-ID: <urn:uuid:{uuid.uuid4()}>\r\n"
            f"Content-Type: {content_type}\r\nContent-Length: {len(block)}\r\n\r\n")
    return head.encode() + block + b"\r\n\r\n"


def response(uri, body, content_type="text/html; charset=utf-8", status=200):
    """A response record: an HTTP response with body as its payload."""
    http = (f"HTTP/1.1 {status} X\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode()
    return record(uri, http + body)


def warcinfo(name):
    return record("", f"software: make_warc\r\nfilename: {name}\r\n".encode(), type="warcinfo",
                  content_type="application/warc-fields")


def member(data):
    """A record as its own gzip member, the way crawlers write them."""
    return gzip.compress(data, compresslevel=6, mtime=0)


def corpus_pages(path):
    """The pages of a benchmark corpus, cut by its .tsv list."""
    data = Path(path).read_bytes()
    with open(str(path)[:-len(".html")] + ".tsv") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")][1:]
    at = 0
    for _, _, _, size in rows:
        size = int(size)
        yield data[at:at + size - 1]  # each page is followed by a newline
        at += size


def expected_outputs(path):
    """The links rows and manifest rows one process reads with qzhtml.warc, fields as the
    job writes them: what the job's output is compared with."""
    import qzhtml.warc as warc

    links = [dict(page=item.page, url=item.url, offset=item.offset, tag=item.tag,
                  attribute=item.attribute, rel=item.rel, record=item.record)
             for item in warc.links(path) if not isinstance(item, warc.WarcError)]
    per_record = {}
    for link in links:
        per_record[link["record"]] = per_record.get(link["record"], 0) + 1
    rows = []
    for item in warc.records(path):
        if isinstance(item, warc.WarcError):
            rows.append({"offset": item.offset, "error": item.reason})
        else:
            rows.append({"uri": item.uri, "offset": item.offset, "status": item.status,
                         "links": per_record.get(item.offset, 0), "error": None})
    return links, rows


def main(argv=None):
    parser = argparse.ArgumentParser(description="WARC files of a corpus's pages.")
    parser.add_argument("corpus", metavar="CORPUS.html")
    parser.add_argument("--out", required=True, metavar="DIR")
    parser.add_argument("--files", type=int, default=20, metavar="N")
    parser.add_argument("--pages", type=int, default=100_000, metavar="N")
    args = parser.parse_args(argv)
    pages = list(corpus_pages(args.corpus))
    os.makedirs(args.out, exist_ok=True)
    per_file = -(-args.pages // args.files)
    total = 0
    for index in range(args.files):
        name = f"crawl-{index:05d}.warc.gz"
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(member(warcinfo(name)))
            for n in range(index * per_file, min((index + 1) * per_file, args.pages)):
                uri = f"https://site{n % 997}.example/{n // 997}/page{n}.html"
                f.write(member(response(uri, pages[n % len(pages)])))
            total += f.tell()
    print(f"{args.pages} pages in {args.files} files, {total / 1e6:.1f} MB, in {args.out}")


if __name__ == "__main__":
    main()
