"""The WARC Dask job, run as a user runs it: on a LocalCluster of two workers over a few WARC
files made here (one with a corrupt member, one that is no WARC file) it must write exactly
the links and records qzhtml.warc reads in one process, and a rerun must read nothing
again."""

import gzip
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

qzhtml = pytest.importorskip("qzhtml")
warc = pytest.importorskip("qzhtml.warc")
pytest.importorskip("fsspec")
pytest.importorskip("distributed")
if not warc.AVAILABLE:
    pytest.skip("qzhtml built without its WARC reader", allow_module_level=True)

HERE = Path(__file__).parent
SCRIPT = HERE / "warc_dask.py"
SAMPLE = (HERE.parent.parent / "samples" / "sample.html").read_bytes()
sys.path.insert(0, str(HERE))
import make_warc  # noqa: E402
from make_warc import expected_outputs, member, response  # noqa: E402


def pages(site, count):
    """Responses of the sample page under made-up URLs, with a link of their own."""
    return [member(response(f"https://{site}.example/p{n}.html",
                            SAMPLE + f'<a href="../n{n}?q=1&amp;r=2">'.encode()))
            for n in range(count)]


def corrupt(data):
    """A gzip member whose deflate data is broken midway."""
    middle = len(data) // 2
    return data[:middle] + bytes(b ^ 0x5A for b in data[middle:middle + 16]) + data[middle + 16:]


@pytest.fixture(scope="module")
def crawl(tmp_path_factory):
    root = tmp_path_factory.mktemp("crawl")
    (root / "sub").mkdir()
    files = {
        "a.warc.gz": [member(make_warc.warcinfo("a")), *pages("a", 3),
                      member(response("https://a.example/logo.png", b"\x89PNG\r\n", "image/png")),
                      # The HTTP charset wins over the page's meta; an unknown one is none.
                      member(response("https://a.example/latin", b'<a href="caf\xe9">x</a>',
                                      "text/html; charset=windows-1252")),
                      member(response("https://a.example/bogus",
                                      b'<meta charset="koi8-r"><a href="\xe9">',
                                      "text/html; charset=x-bogus")),
                      member(response("https://a.example/gone", b"<a href=/>home</a>",
                                      status=404))],
        "b.warc.gz": [*pages("b", 2), corrupt(pages("b2", 1)[0]), *pages("b3", 2),
                      pages("b4", 1)[0][:200]],  # the file ends within a record
        "c.warc": [make_warc.record("https://c.example/", b"<base href=http://base.example/d/>"
                                    b"<img src=i.png>", type="resource",
                                    content_type="text/html")],
        "notwarc.warc.gz": [b"<html>a page, not a crawl</html>\n" * 10],
        "sub/a.warc.gz": pages("suba", 2),  # another a.warc.gz: its outputs get a hash
    }
    for name, members in files.items():
        (root / name).write_bytes(b"".join(members))
    return root


def run_job(*args):
    return subprocess.run([sys.executable, str(SCRIPT), "--workers", "2", *args],
                          capture_output=True, text=True, timeout=300, env=os.environ.copy())


def read_outputs(out, name):
    with gzip.open(out / f"{name}.links.jsonl.gz", "rt", encoding="utf-8") as f:
        links = [json.loads(line) for line in f]
    manifest = [json.loads(line) for line in
                (out / f"{name}.manifest.jsonl").read_text(encoding="utf-8").splitlines()]
    return links, manifest


def snapshot(folder):
    return {p.name: (p.stat().st_mtime_ns, p.read_bytes()) for p in folder.iterdir()}


def test_two_workers_write_what_one_process_reads_and_a_rerun_reads_nothing(crawl, tmp_path):
    out = tmp_path / "out"
    done = run_job("--out", str(out), str(crawl / "*.warc*"), f"file://{crawl}/sub/a.warc.gz",
                   str(crawl / "c.warc"))  # named twice: read once
    assert done.returncode == 1, done.stderr
    from warc_dask import input_files
    names = {url: name for url, name, _ in input_files([str(crawl / "**")])}
    assert names[str(crawl / "c.warc")] == "c.warc"
    assert names[str(crawl / "a.warc.gz")].endswith("-a.warc.gz")

    encodings = {}
    for url, name in names.items():
        links, manifest = read_outputs(out, name)
        want_links, want_rows = expected_outputs(url)
        assert links == want_links, name
        for row in manifest:
            if "uri" in row:
                encodings[row["uri"]] = (row.pop("encoding"), row.pop("encoding_source"))
        assert manifest == want_rows, name
    assert sum(len(read_outputs(out, n)[0]) for n in names.values()) > 20

    a = read_outputs(out, names[str(crawl / "a.warc.gz")])
    assert [r["uri"] for r in a[1]][-3:] == ["https://a.example/latin", "https://a.example/bogus",
                                           "https://a.example/gone"]  # no warcinfo, no image
    assert a[1][-1]["status"] == 404
    assert encodings["https://a.example/latin"] == ("windows-1252", "transport")
    assert encodings["https://a.example/bogus"] == ("KOI8-R", "meta")
    assert {(r["page"], r["url"]) for r in a[0]} >= {
        ("https://a.example/latin", "https://a.example/café"),
        ("https://a.example/bogus", "https://a.example/И"),
        ("https://a.example/p0.html", "https://a.example/n0?q=1&r=2")}
    assert read_outputs(out, "c.warc")[0][-1]["url"] == "http://base.example/d/i.png"

    # Each fault in place among the records: the corrupt member, the cut end, no WARC.
    b = read_outputs(out, "b.warc.gz")[1]
    faults = [i for i, r in enumerate(b) if "uri" not in r]
    assert len(faults) == 2 and faults[-1] == len(b) - 1
    assert [r["uri"] for r in b[faults[0]:] if "uri" in r] == [
        "https://b3.example/p0.html", "https://b3.example/p1.html"]
    notwarc = read_outputs(out, "notwarc.warc.gz")[1]
    assert len(notwarc) == 1 and notwarc[0]["offset"] == 0
    assert "not a WARC file" in notwarc[0]["error"]

    # stderr: the two inputs with faults alone, no noise from the cluster's shutdown.
    assert [line.split(": ")[1] for line in done.stderr.splitlines()] == [
        str(crawl / "b.warc.gz"), str(crawl / "notwarc.warc.gz")]
    assert "2 faults" in done.stderr.splitlines()[0]
    outputs = [read_outputs(out, n) for n in names.values()]
    assert done.stdout.startswith(f"{sum(len(links) for links, _ in outputs)} links in "
                                  f"{sum('uri' in r for _, rows in outputs for r in rows)} pages "
                                  "of 5 files")
    assert "2 with faults" in done.stdout

    before = snapshot(out)
    assert not [n for n in before if n.endswith(".tmp")]
    again = run_job("--out", str(out), str(crawl / "*.warc*"), str(crawl / "sub" / "*"))
    assert again.returncode == 0, again.stderr
    assert again.stdout.startswith("0 links in 0 pages of 0 files, 5 done before and skipped")
    assert snapshot(out) == before


def test_an_input_whose_manifest_is_there_is_skipped_and_a_cut_task_redone(crawl, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "c.warc.manifest.jsonl").write_text("done by a former run\n")
    # What a worker killed mid-task leaves: rewritten whole, not appended to.
    (out / "b.warc.gz.links.jsonl.gz.tmp").write_bytes(b"\x1f\x8b half")
    (out / "b.warc.gz.manifest.jsonl.tmp").write_text('{"uri": "half"}\n')
    done = run_job("--out", str(out), str(crawl / "b.warc.gz"), str(crawl / "c.warc"))
    assert done.returncode == 1, done.stderr
    assert "of 1 files, 1 done before and skipped" in done.stdout
    assert sorted(p.name for p in out.iterdir()) == [
        "b.warc.gz.links.jsonl.gz", "b.warc.gz.manifest.jsonl", "c.warc.manifest.jsonl"]
    assert (out / "c.warc.manifest.jsonl").read_text() == "done by a former run\n"
    links, rows = expected_outputs(crawl / "b.warc.gz")
    got_links, got_rows = read_outputs(out, "b.warc.gz")
    assert got_links == links
    assert [{k: v for k, v in r.items() if not k.startswith("encoding")} for r in got_rows] == rows


def test_a_remote_file_reads_as_a_local_one_and_a_missing_one_is_named(crawl, tmp_path):
    """In one process: memory:// stands for a file system without descriptors (s3://)."""
    import fsspec
    from warc_dask import extract_file, input_files

    local_out, remote_out = tmp_path / "local", tmp_path / "remote"
    local_out.mkdir()
    remote_out.mkdir()
    for name in ("a.warc.gz", "b.warc.gz"):
        with fsspec.open(f"memory://crawl/{name}", "wb") as f:
            f.write((crawl / name).read_bytes())
    listed = input_files(["memory://crawl/*.gz"])
    assert [url for url, _, _ in listed] == ["memory:///crawl/a.warc.gz",
                                             "memory:///crawl/b.warc.gz"]
    assert all(name.endswith("-" + url.rsplit("/", 1)[1]) and len(name) > 13
               for url, name, _ in listed)
    assert [size for _, _, size in listed] == [(crawl / n).stat().st_size
                                               for n in ("a.warc.gz", "b.warc.gz")]
    for (url, name, _), local in zip(listed, ("a.warc.gz", "b.warc.gz")):
        remote = extract_file(url, name, str(remote_out))
        here = extract_file(str(crawl / local), local, str(local_out))
        assert (remote["records"], remote["links"], remote["errors"]) == (
            here["records"], here["links"], here["errors"])
        assert read_outputs(remote_out, name) == read_outputs(local_out, local)

    gone = extract_file(str(crawl / "gone.warc"), "gone.warc", str(local_out))
    assert (gone["records"], gone["errors"]) == (0, 1)
    assert read_outputs(local_out, "gone.warc") == (
        [], [{"offset": 0, "error": "cannot open: No such file or directory"}])
    with pytest.raises(SystemExit, match="no such file or match"):
        input_files([str(crawl / "none-*.warc")])


def parts_of(out, name):
    """The links and manifest rows of a file split in parts, the parts read in order."""
    links, rows = [], []
    for manifest in sorted(out.glob(f"{name}.part*-of-*.manifest.jsonl")):
        got = read_outputs(out, manifest.name.removesuffix(".manifest.jsonl"))
        links += got[0]
        rows += got[1]
    return links, rows


def test_a_split_run_writes_the_rows_of_an_unsplit_one(crawl, tmp_path):
    """Parts of 200 bytes, cut anywhere in files of 0.3 to 5 kB: gzip per record with a
    corrupt member and a cut end, uncompressed, not WARC, and one gzip stream, which part 0
    reads whole."""
    from warc_dask import parts
    stream = tmp_path / "stream.warc.gz"
    stream.write_bytes(gzip.compress(b"".join(gzip.decompress(m) for m in pages("s", 3))))
    inputs = [str(crawl / "*.warc*"), str(stream)]
    whole, split = tmp_path / "whole", tmp_path / "split"
    assert run_job("--split-size", "0", "--out", str(whole), *inputs).returncode == 1
    done = run_job("--split-size", "200", "--out", str(split), *inputs)
    assert done.returncode == 1, done.stderr
    names = ["a.warc.gz", "b.warc.gz", "c.warc", "notwarc.warc.gz", "stream.warc.gz"]
    assert not list(split.glob("*.tmp")) and not list(split.glob("a.warc.gz.manifest*"))

    def check():
        for name in names:
            size = (stream if name == "stream.warc.gz" else crawl / name).stat().st_size
            count = len(parts([("u", name, size)], 200))
            assert count == -(-size // 200) > 1, name
            links, rows = parts_of(split, name)
            assert len(list(split.glob(f"{name}.part*.manifest.jsonl"))) == count
            notes = [r for r in rows if "note" in r]
            assert [r["part"] for r in notes] == (list(range(1, count))
                                                  if name == "stream.warc.gz" else [])
            assert (links, [r for r in rows if "note" not in r]) == read_outputs(whole, name), name

    check()
    assert done.stdout.startswith(" ".join(run_job("--split-size", "0", "--out",
                                                   str(tmp_path / "again"), *inputs)
                                           .stdout.split()[:5]))
    # A part cut short is redone, and only it: what it left is overwritten, not added to.
    middle = sorted(split.glob("b.warc.gz.part*.manifest.jsonl"))[2]
    middle.rename(middle.with_name(middle.name + ".tmp"))
    before = snapshot(split)
    again = run_job("--split-size", "0.1953125K", "--out", str(split), *inputs)
    assert "of 1 files, 4 done before and skipped" in again.stdout, again.stdout
    after = snapshot(split)
    assert {n for n in after if after[n] != before.get(n)} == {
        middle.name, middle.name.replace("manifest.jsonl", "links.jsonl.gz")}
    assert not list(split.glob("*.tmp"))
    check()
