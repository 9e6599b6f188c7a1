"""qzhtml.links and qzhtml.text: what the examples print, from every kind of input."""
import io
import os

import pytest
import qzhtml
from conftest import MENU, MIXED, SOURCE_DIR, read

EXPECTED = os.path.join(SOURCE_DIR, "examples", "expected")


def line_and_column(data, offset):
    line = data.count(b"\n", 0, offset) + 1
    return line, offset - (data.rfind(b"\n", 0, offset) + 1) + 1


def test_links_are_the_examples():
    data = read(MENU)
    got = []
    for value, offset, *_ in qzhtml.links(data, html5=False):
        line, column = line_and_column(data, offset)
        name = next(e.name for e in qzhtml.parse(data[offset:], kinds={"tag", "script"},
                                                 html5=False))
        attribute = "src" if name in ("IMG", "SCRIPT") else "href"
        got.append("%d:%d %s %s=%s" % (line, column, name, attribute, value.decode()))
    with open(os.path.join(EXPECTED, "links.txt")) as f:
        assert got == f.read().splitlines()


def test_links_in_order_from_start_tags_only():
    doc = (b'<a href=one src="two">x</a href=no><script src=s.js>b</script>'
           b'<!-- <a href=comment> --><img src = "  three  " href>')
    script, img = doc.find(b"<script"), doc.find(b"<img")
    # A quoted value keeps its leading blanks and loses its trailing ones, as the parser
    # stores it.
    assert [link[:4] for link in qzhtml.links(doc, html5=False)] == [
        (b"one", 0, "a", "href"), (b"two", 0, "a", "src"), (b"s.js", script, "script", "src"),
        (b"  three", img, "img", "src"), (b"", img, "img", "href")]


def test_text_is_the_examples():
    assert qzhtml.text(read(MENU), html5=False) == read(os.path.join(EXPECTED, "text.txt"))


def test_text_decoded():
    doc = b"<title>Caf&eacute; &euro;5</title><p>\xe9t\xe9"
    assert qzhtml.text(doc, html5=False) == b"Caf\xe9 \x805\n\xe9t\xe9\n"
    assert qzhtml.text(doc, encoding="cp1252", html5=False) == "Café €5\nété\n"
    assert (qzhtml.text(doc, "utf-8", errors="replace", html5=False)
            == "Caf\ufffd \ufffd5\n\ufffdt\ufffd\n")
    with pytest.raises(UnicodeDecodeError):
        qzhtml.text(doc, encoding="utf-8", html5=False)


@pytest.mark.parametrize("html5", [True, False])
@pytest.mark.parametrize("helper", [qzhtml.links, qzhtml.text])
def test_helpers_read_every_input_type(helper, html5):
    data = read(MIXED) * 200
    want = helper(data, html5=html5)
    assert want
    for source in (bytearray(data), memoryview(data), io.BytesIO(data),
                   io.BufferedReader(io.BytesIO(data), buffer_size=7)):
        assert helper(source, html5=html5) == want
