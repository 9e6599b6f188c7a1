#!/usr/bin/env python3
"""py_htmlparser.py FILE: one timed parse of FILE with Python's html.parser, for
bench/compare.py. The bytes before the first byte 0 are decoded as Latin-1 (one character
a byte, so MB/s means the same as for the byte parsers) before the clock starts; handlers
do nothing but count start tags. Prints the same JSON line as bench_compare, with the
thread's CPU time."""
import json
import sys
import time
from html.parser import HTMLParser


class Quiet(HTMLParser):
    def __init__(self):
        super().__init__()  # convert_charrefs=True: entities in text are decoded
        self.tags = 0

    def handle_starttag(self, tag, attrs):
        self.tags += 1

    def handle_endtag(self, tag):
        pass

    def handle_data(self, data):
        pass

    def handle_comment(self, data):
        pass

    def handle_decl(self, decl):
        pass

    def handle_pi(self, data):
        pass


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    zero = data.find(b"\0")
    if zero >= 0:
        data = data[:zero]
    text = data.decode("latin-1")
    start, start_cpu = time.perf_counter(), time.thread_time()
    parser = Quiet()
    parser.feed(text)  # one feed: chunked feeding re-scans unfinished markup
    parser.close()
    cpu = time.thread_time() - start_cpu
    seconds = time.perf_counter() - start
    print(json.dumps({"contender": "python-html.parser", "seconds": seconds, "cpu_seconds": cpu,
                      "bytes": len(data), "checksum": parser.tags}))


if __name__ == "__main__":
    main()
