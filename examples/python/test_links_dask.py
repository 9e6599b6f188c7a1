"""The Dask example, run as a user runs it: on a LocalCluster of two workers over a few
hundred generated pages it must write exactly the links one process finds."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

qzhtml = pytest.importorskip("qzhtml")

SCRIPT = Path(__file__).with_name("links_dask.py")

# Link shapes a crawl meets: quoting, case, entities, a script's src, bytes that are not
# UTF-8, a link in a comment (not a link), an attribute without a value.
SHAPES = [
    b'<a href="/page/{n}.html">page {n}</a>',
    b"<A HREF='https://example.org/?a=1&amp;b={n}'>x</A>",
    b'<img src=img{n}.png alt="">',
    b'<script src="/js/app{n}.js"></script>',
    b'<link rel=stylesheet href="s{n}.css">',
    b'<a href="caf\xe9-{n}">latin-1</a>',
    b'<!-- <a href="not-a-link-{n}"> -->',
    b"<a href>empty</a><p>text {n} &lt;a href=no&gt;</p>",
]


def make_pages(folder, count):
    folder.mkdir()
    for n in range(count):
        sub = folder / f"d{n % 7}"
        sub.mkdir(exist_ok=True)
        body = b"\n".join(SHAPES[(n + k) % len(SHAPES)].replace(b"{n}", str(n).encode())
                          for k in range(n % 5 + 1))
        (sub / f"p{n}.html").write_bytes(b"<html><body>\n" + body + b"\n</body></html>\n")
    (folder / "notes.txt").write_bytes(b'<a href="ignored">')  # not an HTML file


def run_script(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True,
                          timeout=600, env=os.environ.copy())


def test_two_workers_find_what_one_process_finds(tmp_path):
    pages = tmp_path / "pages"
    make_pages(pages, 300)
    # A path that is not UTF-8: its byte comes back through json.loads and os.fsencode.
    odd = os.path.join(os.fsencode(pages), b"d0", b"caf\xe9.html")
    with open(odd, "wb") as f:
        f.write(b'<a href="caf&eacute;">x</a>')
    out = tmp_path / "out"
    out.mkdir()
    (out / "links-00099.jsonl").write_text('{"stale": true}\n')  # from a larger former run
    (out / "links-00098.jsonl.part").write_text('{"stale": tr')  # from a run cut short

    # The folder, and one of its pages named again by a glob: each page is read once.
    done = run_script("--workers", "2", "--pages", "40", "--out", str(out), str(pages),
                      str(pages / "d1" / ".." / "d0" / "p0.htm*"))
    assert done.returncode == 0, done.stderr

    expected = []
    for page in sorted(pages.rglob("*.html")):
        for value, offset in qzhtml.links(page.read_bytes()):
            expected.append((str(page.resolve()), offset, value))
    assert len(expected) > 600
    assert any(v.startswith("caf\xe9-") for _, _, v in expected)  # Windows-1252, decoded
    files = sorted(out.glob("links-*"))  # the stale ones gone
    assert len(files) >= 300 // 40
    assert [f.name for f in files] == [f"links-{i:05d}.jsonl" for i in range(len(files))]
    found = []
    for f in files:
        for line in f.read_text(encoding="utf-8").splitlines():
            record = json.loads(line)
            found.append((record["page"], record["offset"], record["link"]))
            if "caf\\udce9.html" in line:
                assert os.fsencode(record["page"]) == os.path.realpath(odd)
    assert sorted(found) == sorted(expected)
    assert (os.fsdecode(os.path.realpath(odd)), 0, "café") in found
    assert f"{len(expected)} links in 301 pages" in done.stdout


def test_partitions_share_the_bytes(tmp_path):
    sys.path.insert(0, str(SCRIPT.parent))
    import links_dask

    pages = []
    for n in range(100):
        page = tmp_path / f"p{n:03d}.html"
        page.write_bytes(b"x" * (100_000 if n % 10 == 0 else 1_000))  # ten big pages
        pages.append(str(page))
    chunks = links_dask.partitions(pages, 8, 30)
    assert [p for c in chunks for p in c] == pages  # every page once, in order
    assert len(chunks) >= 8 and all(len(c) <= 30 for c in chunks)
    sizes = [sum(os.path.getsize(p) for p in c) for c in chunks]
    assert max(sizes) <= 2 * sum(sizes) / len(chunks)
    assert links_dask.partitions(pages[:3], 8, 30) == [[p] for p in pages[:3]]


def test_nothing_to_read_is_an_error(tmp_path):
    (tmp_path / "empty").mkdir()
    done = run_script("--out", str(tmp_path / "out"), str(tmp_path / "empty"))
    assert done.returncode != 0
    assert "no HTML files found" in done.stderr
    done = run_script(str(tmp_path / "missing-*.html"))
    assert done.returncode != 0
    assert "no such file, folder or match" in done.stderr


def test_a_page_that_fails_is_reported_and_the_rest_written(tmp_path, monkeypatch):
    sys.path.insert(0, str(SCRIPT.parent))
    import links_dask

    pages = []
    for name in ("a", "bad", "c"):
        page = tmp_path / f"{name}.html"
        page.write_bytes(f'<a href="{name}.html">'.encode())
        pages.append(str(page))
    pages.insert(1, str(tmp_path / "gone.html"))
    real_links = qzhtml.links

    def links(data):
        if b"bad" in bytes(data):
            raise ValueError("an element larger than the limit")
        return real_links(data)

    monkeypatch.setattr(qzhtml, "links", links)
    counts = links_dask.extract_partition(3, pages, str(tmp_path))
    assert counts["pages"] == 2 and counts["links"] == 2
    assert counts["failed"] == [
        f"{tmp_path}/gone.html: cannot read: No such file or directory",
        f"{tmp_path}/bad.html: ValueError: an element larger than the limit"]
    lines = (tmp_path / "links-00003.jsonl").read_text().splitlines()
    assert [json.loads(line)["link"] for line in lines] == ["a.html", "c.html"]
    assert not list(tmp_path.glob("*.part"))
