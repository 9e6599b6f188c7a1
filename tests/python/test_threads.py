"""Parses on several threads at once, one parser each, give what they give one at a time."""
import io
import threading

import qzhtml
from conftest import FIXTURES, read


def jobs():
    docs = [read(path) * 50 for path in FIXTURES]
    for i, doc in enumerate(docs):
        yield lambda doc=doc: list(qzhtml.parse(doc, kinds=qzhtml.KINDS))
        yield lambda doc=doc: list(qzhtml.parse(io.BytesIO(doc)))
        yield lambda doc=doc: qzhtml.links(doc)
        yield lambda doc=doc: qzhtml.text(doc)
        yield lambda doc=doc: qzhtml.text(bytearray(doc))


def test_threads_give_the_serial_results():
    work = list(jobs())
    want = [job() for job in work]
    got = [None] * len(work)
    start = threading.Barrier(4)

    def run(k):
        start.wait()
        for _ in range(3):
            for i in range(k, len(work), 4):
                got[i] = work[i]()
                assert got[i] == want[i]

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == want
