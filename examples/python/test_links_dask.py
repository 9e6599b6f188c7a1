"""The Dask example, run as a user runs it: on a LocalCluster of two workers over a few
hundred generated pages it must write exactly the links one process finds, and a manifest
row for every page, read or not."""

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


def link_row(page, link):
    """What the job writes of a link, the fields the module may not give as None."""
    return (page, link[1], link[0], getattr(link, "tag", None), getattr(link, "attribute", None),
            getattr(link, "rel", None))


def read_jsonl(files):
    return [json.loads(line) for f in files for line in f.read_text(encoding="utf-8").splitlines()]


def run_script(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True,
                          timeout=600, env=os.environ.copy())


@pytest.fixture
def links_dask():
    sys.path.insert(0, str(SCRIPT.parent))
    import links_dask
    return links_dask


def test_two_workers_find_what_one_process_finds(tmp_path):
    pages = tmp_path / "pages"
    make_pages(pages, 300)
    # A path that is not UTF-8: its byte comes back through json.loads and os.fsencode.
    odd = os.path.join(os.fsencode(pages), b"d0", b"caf\xe9.html")
    with open(odd, "wb") as f:
        f.write(b'<a href="caf&eacute;">x</a>')
    (pages / "none.html").write_bytes(b"<p>no links here</p>")
    (pages / "huge.html").write_bytes(b'<a href="h">' * 100_000)  # over --max-bytes: not read
    # One tag of 100,000 distinct attribute names: slow where every name is checked against
    # those before it. Reported as a timeout, or read whole where the parse is fast.
    hostile = pages / "hostile.html"
    hostile.write_bytes(b"<a " + b" ".join(b"a%d=x" % i for i in range(100_000)) + b" href=z>")
    out = tmp_path / "out"
    out.mkdir()
    (out / "links-00099.jsonl").write_text('{"stale": true}\n')  # from a larger former run
    (out / "manifest-00099.jsonl").write_text('{"stale": true}\n')
    (out / "links-00098.jsonl.part").write_text('{"stale": tr')  # from a run cut short

    # The folder, and one of its pages named again by a glob: each page is read once.
    done = run_script("--workers", "2", "--pages", "40", "--out", str(out), "--max-bytes",
                      "1000000", "--max-seconds", "2", str(pages),
                      str(pages / "d1" / ".." / "d0" / "p0.htm*"))
    assert done.returncode == 1, done.stderr  # pages not read

    all_pages = sorted(str(p.resolve()) for p in pages.rglob("*.html"))
    manifest = {row["page"]: row for row in read_jsonl(sorted(out.glob("manifest-*.jsonl")))}
    assert sorted(os.fsencode(p) for p in manifest) == sorted(os.fsencode(p) for p in all_pages)
    expected = []
    for page in all_pages:
        if page in (str(hostile), str(pages / "huge.html")):
            continue
        data = Path(page).read_bytes()
        links = qzhtml.links(data)
        expected.extend(link_row(page, link) for link in links)
        row = manifest[page]
        assert (row["status"], row["links"], row["bytes"], row["error"]) == (
            "ok", len(links), len(data), None)
        if hasattr(qzhtml, "sniff"):
            assert (row["encoding"], row["encoding_source"]) == tuple(qzhtml.sniff(data))
    assert manifest[str(pages / "none.html")]["links"] == 0
    huge = manifest[str(pages / "huge.html")]
    assert (huge["status"], huge["bytes"]) == ("too-large", 1_200_000)
    assert "1000000" in huge["error"]
    assert len(expected) > 600
    assert any(row[2].startswith("caf\xe9-") for row in expected)  # Windows-1252, decoded

    files = sorted(out.glob("links-*"))  # the stale ones gone
    assert len(files) >= 300 // 40
    assert [f.name for f in files] == [f"links-{i:05d}.jsonl" for i in range(len(files))]
    assert [f.name for f in sorted(out.glob("manifest-*"))] == [
        f"manifest-{i:05d}.jsonl" for i in range(len(files))]
    found = []
    for record in read_jsonl(files):
        found.append((record["page"], record["offset"], record["link"], record.get("tag"),
                      record.get("attribute"), record.get("rel")))
        if "caf\udce9.html" in record["page"]:
            assert os.fsencode(record["page"]) == os.path.realpath(odd)
    slow = manifest[str(hostile)]
    if slow["status"] == "timeout":
        assert slow["error"] == "not done in 2 s: abandoned"
    else:
        assert slow["status"] == "ok"
        expected.extend(r for r in found if r[0] == str(hostile))
        assert [r[2] for r in found if r[0] == str(hostile)] == ["z"]
    assert sorted(found) == sorted(expected)
    assert (os.fsdecode(os.path.realpath(odd)), 0, "café") in [r[:3] for r in found]

    # stdout the totals alone, stderr the pages not read alone: no progress bar off a
    # terminal, no noise from the cluster's shutdown.
    ok = len(all_pages) - 1 - (slow["status"] == "timeout")
    assert done.stdout.startswith(f"{len(expected)} links in {ok} pages")
    assert len(done.stdout.splitlines()) == 1
    not_ok = sorted(p for p, row in manifest.items() if row["status"] != "ok")
    assert done.stderr.splitlines() == [
        f"links_dask: {p}: {manifest[p]['status']}: {manifest[p]['error']}" for p in not_ok]


def test_partitions_share_the_bytes(tmp_path, links_dask):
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


def test_every_page_has_a_manifest_row_whatever_befalls_it(tmp_path, links_dask):
    """In the reader child: a page that never ends (a pipe no one writes) is abandoned at
    the limit, and the pages after it are read by a fresh child, their links exact."""
    pages = {}
    for name, body in [("a", b'<a href="a.html">'), ("b", b'<img src="b.png"><a href=c>'),
                       ("huge", b"<p>" + b"x" * 5000), ("none", b"<p>no links</p>")]:
        pages[name] = tmp_path / f"{name}.html"
        pages[name].write_bytes(body)
    pages["stuck"] = tmp_path / "stuck.html"
    os.mkfifo(pages["stuck"])
    pages["gone"] = tmp_path / "gone.html"
    order = ["a", "stuck", "b", "gone", "huge", "none"]
    counts = links_dask.extract_partition(7, [str(pages[n]) for n in order], str(tmp_path),
                                          max_bytes=1000, max_seconds=0.5)

    rows = read_jsonl([tmp_path / "manifest-00007.jsonl"])
    assert [row["page"] for row in rows] == [str(pages[n]) for n in order]
    assert [(row["status"], row["links"], row["error"]) for row in rows] == [
        ("ok", 1, None),
        ("timeout", 0, "not done in 0.5 s: abandoned"),
        ("ok", 2, None),
        ("error", 0, "cannot read: No such file or directory"),
        ("too-large", 0, "5003 bytes, over the limit of 1000"),
        ("ok", 0, None)]
    links = [(r["page"], r["link"]) for r in read_jsonl([tmp_path / "links-00007.jsonl"])]
    assert links == [(str(pages["a"]), "a.html"), (str(pages["b"]), "b.png"),
                     (str(pages["b"]), "c")]
    assert (counts["pages"], counts["links"]) == (3, 3)
    assert counts["statuses"] == {"ok": 3, "timeout": 1, "error": 1, "too-large": 1}
    assert not list(tmp_path.glob("*.part"))


def test_without_a_time_limit_a_page_that_fails_is_reported_and_the_rest_written(
        tmp_path, monkeypatch, links_dask):
    """--max-seconds 0 parses in the task's own process: the module as patched here."""
    pages = []
    for name in ("a", "bad", "c"):
        page = tmp_path / f"{name}.html"
        page.write_bytes(f'<a href="{name}.html">'.encode())
        pages.append(str(page))
    pages.insert(1, str(tmp_path / "gone.html"))
    real_links = qzhtml.links

    def links(data, **keywords):
        if b"bad" in bytes(data):
            raise ValueError("an element larger than the limit")
        return real_links(data, **keywords)

    monkeypatch.setattr(qzhtml, "links", links)
    counts = links_dask.extract_partition(3, pages, str(tmp_path), max_seconds=0)
    assert counts["pages"] == 2 and counts["links"] == 2
    assert counts["failed"] == [
        f"{tmp_path}/gone.html: error: cannot read: No such file or directory",
        f"{tmp_path}/bad.html: error: ValueError: an element larger than the limit"]
    lines = (tmp_path / "links-00003.jsonl").read_text().splitlines()
    assert [json.loads(line)["link"] for line in lines] == ["a.html", "c.html"]
    rows = read_jsonl([tmp_path / "manifest-00003.jsonl"])
    assert [row["status"] for row in rows] == ["ok", "error", "error", "ok"]
    assert not list(tmp_path.glob("*.part"))
