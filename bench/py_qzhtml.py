#!/usr/bin/env python3
"""py_qzhtml.py CONTENDER FILE: one timed parse of FILE for bench/compare.py, by the Python
module qzhtml or by Python's html.parser doing the same job. Prints the same JSON line as
bench_compare, with the thread's CPU time. qzhtml reads the bytes before the first byte 0;
html.parser the same bytes decoded as Latin-1 before the clock starts, as in
py_htmlparser.py.

  python-qzhtml-parse        qzhtml.parse with every kind reported; each element's fields
                             are made (kind, text, offsets, tag number, name, attributes)
  python-qzhtml-links        qzhtml.links in its default HTML5 reading: every URL attribute
                             (href, src, srcset's URLs, poster, action, ...) decoded, with its
                             tag's offset
  python-qzhtml-links-default  the same in the default reading (html5=False): href and src
  python-html.parser-links   an html.parser subclass collecting href and src values of start
                             tags with the position of their tag
"""
import json
import sys
import time
from html.parser import HTMLParser


class LinkCollector(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "href" or name == "src":
                self.links.append((value, self.getpos()))


def qzhtml_parse(data):
    import qzhtml
    tags = 0
    for e in qzhtml.parse(data, kinds=qzhtml.KINDS):
        if e.kind == "tag" and not e.end_tag:
            tags += 1
    return tags


def qzhtml_links(data):
    import qzhtml
    return len(qzhtml.links(data))


def qzhtml_links_default(data):
    import qzhtml
    return len(qzhtml.links(data, html5=False))


def htmlparser_links(text):
    parser = LinkCollector()
    parser.feed(text)  # one feed: chunked feeding re-scans unfinished markup
    parser.close()
    return len(parser.links)


CONTENDERS = {
    "python-qzhtml-parse": (qzhtml_parse, False),
    "python-qzhtml-links": (qzhtml_links, False),
    "python-qzhtml-links-default": (qzhtml_links_default, False),
    "python-html.parser-links": (htmlparser_links, True),
}


def main():
    run, wants_text = CONTENDERS[sys.argv[1]]
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    zero = data.find(b"\0")
    if zero >= 0:
        data = data[:zero]
    source = data.decode("latin-1") if wants_text else data
    if not wants_text:
        import qzhtml  # noqa: F401  (loaded before the clock starts)
    start, start_cpu = time.perf_counter(), time.thread_time()
    checksum = run(source)
    cpu = time.thread_time() - start_cpu
    seconds = time.perf_counter() - start
    print(json.dumps({"contender": sys.argv[1], "seconds": seconds, "cpu_seconds": cpu,
                      "bytes": len(data), "checksum": checksum}))


if __name__ == "__main__":
    main()
