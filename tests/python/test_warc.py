"""qzhtml.warc over WARC files written here: records, links and text, the HTTP charset,
the codings undone, and faults reported in place with their offsets."""
import gzip
import io
import os
import threading
import time

import pytest

import qzhtml
import qzhtml.warc as warc
from qzhtml.warc import WarcError, WarcLink, WarcRecord, WarcText

needs_reader = pytest.mark.skipif(not warc.AVAILABLE, reason="built without the WARC reader")

JAPANESE = "日本語のページ"


def record(warc_type, uri, block, content_type="application/http; msgtype=response"):
    head = (f"WARC/1.1\r\nWARC-Type: {warc_type}\r\nWARC-Target-URI: {uri}\r\n"
            f"WARC-Date: 2024-05-01T12:00:00Z\r\nWARC-Record-ID: <urn:uuid:{abs(hash(uri))}>\r\n"
            f"Content-Type: {content_type}\r\nContent-Length: {len(block)}\r\n\r\n")
    return head.encode() + block + b"\r\n\r\n"


def http(body, content_type="text/html", extra=b"", status=b"200 OK"):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: " + content_type.encode() + b"\r\n" +
            extra + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def chunked(data, size=7):
    out = b"".join(b"%x\r\n%s\r\n" % (len(data[i:i + size]), data[i:i + size])
                   for i in range(0, len(data), size))
    return out + b"0\r\n\r\n"


PAGE = (b'<html><head><title>Home</title></head><body><p>Hello <b>world</b></p>'
        b'<a href="../other.html" rel="next">o</a><img src="img/a.png">'
        b'<a href="https://abs.example/x">x</a></body></html>')
GZIPPED = b'<!doctype html><p>Squeezed</p><a href="/root?q=1">r</a>'
SJIS = f'<p>{JAPANESE}</p><a href="/検索">s</a>'.encode("shift_jis")
BASED = b'<base href="/b/"><a href="c.html">c</a>'

# (kind, uri, block): the records of the file, in order; "corrupt" spoils its gzip member.
RECORDS = [
    ("warcinfo", "", b"software: test\r\n"),
    ("response", "http://example.com/dir/page.html", http(PAGE)),
    ("response", "http://example.com/logo.png", http(b"\x89PNG....", "image/png")),
    ("corrupt", "http://example.com/broken.html", http(b"<p>lost</p>" * 50)),
    ("response", "http://example.com/gz/index.html",
     b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Encoding: gzip\r\n"
     b"Transfer-Encoding: chunked\r\n\r\n" + chunked(gzip.compress(GZIPPED))),
    ("response", "http://jp.example/a/b.html", http(SJIS, "text/html; charset=Shift_JIS")),
    ("response", "http://example.com/x/y/z.html", http(BASED)),
]


def member(index):
    kind, uri, block = RECORDS[index]
    data = record("warcinfo" if kind == "warcinfo" else "response", uri, block,
                  "application/warc-fields" if kind == "warcinfo" else
                  "application/http; msgtype=response")
    if kind != "corrupt":
        return data
    packed = bytearray(gzip.compress(data))
    packed[20:60] = bytes(range(40))  # the deflate stream, past the gzip header
    return bytes(packed)


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """The records as a .warc.gz (a gzip member each, one corrupt, and its member offsets)
    and, without the corrupt one, as an uncompressed .warc."""
    if not warc.AVAILABLE:
        pytest.skip("built without the WARC reader")
    folder = tmp_path_factory.mktemp("warc")
    members = [gzip.compress(member(i)) if RECORDS[i][0] != "corrupt" else member(i)
               for i in range(len(RECORDS))]
    offsets = [sum(len(m) for m in members[:i]) for i in range(len(members))]
    packed = folder / "crawl.warc.gz"
    packed.write_bytes(b"".join(members))
    plain = folder / "crawl.warc"
    plain.write_bytes(b"".join(member(i) for i in range(len(RECORDS)) if RECORDS[i][0] != "corrupt"))
    return packed, plain, dict(zip((r[1] for r in RECORDS), offsets))


def split(items):
    faults = [i for i in items if isinstance(i, WarcError)]
    return [i for i in items if not isinstance(i, WarcError)], faults


def test_records_give_html_pages_with_codings_undone(files):
    packed, _, offsets = files
    got, faults = split(list(warc.records(packed)))
    assert all(isinstance(r, WarcRecord) for r in got)
    assert [r.uri for r in got] == ["http://example.com/dir/page.html",
                                    "http://example.com/gz/index.html",
                                    "http://jp.example/a/b.html", "http://example.com/x/y/z.html"]
    page, gz, jp, _ = got
    assert (page.type, page.status, page.charset, page.payload) == ("response", 200, None, PAGE)
    assert page.date == "2024-05-01T12:00:00Z" and page.record_id.startswith("<urn:uuid:")
    assert page.headers[0] == ("Content-Type", "text/html")
    assert gz.payload == GZIPPED and gz.charset == "utf-8"
    assert ("Content-Encoding", "gzip") in gz.headers
    assert jp.payload == SJIS and jp.charset == "Shift_JIS"
    assert [r.offset for r in got] == [offsets[r.uri] for r in got]
    assert [f.offset for f in faults] == [offsets["http://example.com/broken.html"]]


def test_every_record_with_html_only_false(files):
    _, plain, _ = files
    got, faults = split(list(warc.records(str(plain), html_only=False)))
    assert faults == []
    assert [(r.type, r.status) for r in got] == [("warcinfo", None)] + [("response", 200)] * 5
    assert got[0].payload == b"software: test\r\n" and got[0].headers == []
    assert got[2].payload == b"\x89PNG...." and got[2].uri.endswith("logo.png")
    # In an uncompressed file a record's offset is that of its "WARC/" line.
    data = plain.read_bytes()
    assert all(data[r.offset:r.offset + 8] == b"WARC/1.1" for r in got)
    assert got[1].offset > 0


def test_a_corrupt_member_is_reported_in_place_and_the_next_record_read(files):
    packed, _, offsets = files
    items = list(warc.records(packed))
    at = next(i for i, item in enumerate(items) if isinstance(item, WarcError))
    fault = items[at]
    assert fault.offset == offsets["http://example.com/broken.html"] and fault.reason
    # In file order: after the page before it, before the one after it.
    assert items[at - 1].uri == "http://example.com/dir/page.html"
    assert items[at + 1].uri == "http://example.com/gz/index.html"
    # links() and text() see it too, in the same place.
    for items in (list(warc.links(packed)), list(warc.text(packed))):
        faults = [i for i in items if isinstance(i, WarcError)]
        assert [f.offset for f in faults] == [fault.offset]
        at = items.index(faults[0])
        assert items[at - 1].page.endswith("page.html") and items[at + 1].page.endswith("index.html")


def test_links_resolved_against_the_uri_and_base_with_the_http_charset(files):
    packed, _, offsets = files
    got, _ = split(list(warc.links(packed)))
    assert all(isinstance(link, WarcLink) for link in got)
    assert [(link.page.rsplit("/", 1)[1], link.url) for link in got] == [
        ("page.html", "http://example.com/other.html"),
        ("page.html", "http://example.com/dir/img/a.png"),
        ("page.html", "https://abs.example/x"),
        ("index.html", "http://example.com/root?q=1"),
        ("b.html", "http://jp.example/検索"),
        ("z.html", "http://example.com/b/"),
        ("z.html", "http://example.com/b/c.html"),
    ]
    first = got[0]
    assert (first.tag, first.attribute, first.rel) == ("a", "href", "next")
    assert first.record == offsets[first.page]
    # The offset within the page is the one qzhtml.links gives for the payload.
    assert [link.offset for link in got[:3]] == [link.offset for link in qzhtml.links(PAGE)]
    # Unlike the page read alone, whose charset is nowhere in it.
    assert qzhtml.links(SJIS, base_url="http://jp.example/a/b.html")[0].url != got[4].url


def test_links_of_the_default_reading_are_bytes_resolved(files):
    _, plain, _ = files
    got, _ = split(list(warc.links(plain, html5=False)))
    assert got[0].url == b"http://example.com/other.html" and got[0].rel == b"next"
    assert got[1].url == b"http://example.com/dir/img/a.png"
    assert got[1].tag == "img" and got[1].attribute == "src"


def test_text_per_page_decoded_with_the_http_charset(files):
    packed, _, offsets = files
    got, _ = split(list(warc.text(packed)))
    assert all(isinstance(t, WarcText) for t in got)
    assert got[0] == ("http://example.com/dir/page.html", "Home\nHello world\nox\n",
                      offsets["http://example.com/dir/page.html"])
    assert [t.text for t in got[1:3]] == ["Squeezed\nr\n", JAPANESE + "\ns\n"]


def test_ranges_together_read_the_whole_file(files, tmp_path):
    """[0, a), [a, b), [b, None) give each record, link and fault once, whatever the cuts:
    on a member's start, inside its gzip header or its deflate data, past the end; for a
    path, a file object and bytes. One gzip stream is read whole by the first range."""
    packed, plain, offsets = files
    stream = tmp_path / "stream.warc.gz"
    stream.write_bytes(gzip.compress(plain.read_bytes()))
    assert (warc.splittable(packed), warc.splittable(str(plain)),
            warc.splittable(stream)) == (True, True, False)
    broken = offsets["http://example.com/broken.html"]
    size = packed.stat().st_size
    for path, cuts in ((packed, [(broken, broken + 1), (3, broken + 2), (broken - 1, size),
                                 (offsets["http://jp.example/a/b.html"] + 40, size + 9)]),
                       (plain, [(1, 900), (0, plain.stat().st_size // 2)]),
                       (stream, [(0, 10), (5, 10)])):
        for read in (lambda **kw: warc.records(path, html_only=False, **kw),
                     lambda **kw: warc.links(open(path, "rb"), **kw),
                     lambda **kw: warc.records(io.BytesIO(path.read_bytes()), **kw)):
            whole = list(read())
            assert any(isinstance(i, WarcError) for i in whole) == (path == packed)
            for a, b in cuts:
                parts = [list(read(stop=a)), list(read(start=a, stop=b)), list(read(start=b))]
                assert sum(parts, []) == whole, (path.name, a, b)
    with pytest.raises(ValueError):
        warc.records(packed, start=-1)


@pytest.mark.parametrize("opener", [
    pytest.param(lambda path: open(path, "rb"), id="file with fileno"),
    pytest.param(lambda path: io.BytesIO(path.read_bytes()), id="file without fileno"),
    pytest.param(lambda path: os.fsencode(path), id="bytes path"),
])
def test_sources_read_alike(files, opener):
    packed, _, _ = files
    source = opener(packed)
    try:
        assert list(warc.records(source)) == list(warc.records(packed))
    finally:
        if hasattr(source, "close"):
            source.close()


def test_a_pipe_fed_by_another_thread_of_the_process(files):
    # The reader's first read waits for the feeder, which needs the GIL to write.
    packed, _, _ = files
    data = packed.read_bytes()
    r, w = os.pipe()

    def feed():
        time.sleep(0.2)  # the reader waits first
        with os.fdopen(w, "wb") as out:
            out.write(data)

    feeder = threading.Thread(target=feed)
    with os.fdopen(r, "rb") as source:
        feeder.start()
        got = list(warc.records(source))
    feeder.join()
    assert got == list(warc.records(packed))


def test_a_file_object_is_read_from_where_it_stands(files):
    _, plain, _ = files
    everything = list(warc.records(plain, html_only=False))
    with open(plain, "rb") as f:
        f.read(1)  # the buffer now holds the whole small file
        f.seek(everything[1].offset)
        assert list(warc.records(f, html_only=False)) == [
            r._replace(offset=r.offset - everything[1].offset) for r in everything[1:]]


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize("stop", [None, 1], ids=["read to the end", "dropped after one"])
def test_a_path_opened_here_is_closed_at_the_end_or_when_dropped(files, stop):
    packed, _, _ = files
    before = open_descriptors()
    items = warc.links(packed)
    assert open_descriptors() == before + 1
    got = list(items) if stop is None else [next(items)]
    assert got
    del items
    assert open_descriptors() == before


@needs_reader
def test_a_missing_file_raises_when_called(tmp_path):
    with pytest.raises(FileNotFoundError):
        warc.records(tmp_path / "none.warc.gz")


@needs_reader
def test_not_a_warc_file_is_a_fault_not_silence(tmp_path):
    path = tmp_path / "page.html"
    path.write_bytes(PAGE)
    items = list(warc.records(path, html_only=False))
    assert items and all(isinstance(i, WarcError) for i in items) and items[0].offset == 0


@needs_reader
def test_large_files_come_in_batches_and_threads_run_apart(tmp_path):
    # Three megabytes of pages: several batches, and two readings at once.
    body = b"<p>" + b"word " * 2000 + b'<a href="n.html">n</a>'
    path = tmp_path / "big.warc.gz"
    path.write_bytes(b"".join(gzip.compress(record("response", f"http://h/{i}/p", http(body)))
                              for i in range(300)))
    results = {}

    def run(name):
        results[name] = [link.url for link in warc.links(path)]

    threads = [threading.Thread(target=run, args=(n,)) for n in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results[0] == results[1] == [f"http://h/{i}/n.html" for i in range(300)]


@pytest.mark.skipif(warc.AVAILABLE, reason="built with the WARC reader")
@pytest.mark.parametrize("function", [warc.records, warc.links, warc.text])
def test_without_the_reader_each_function_says_so(tmp_path, function):
    path = tmp_path / "a.warc"
    path.write_bytes(b"")
    with pytest.raises(ImportError, match="built without the WARC reader"):
        function(path)
