"""The HTML5 reading against html5lib's tokenizer, a second reading of the standard: the start
and end tags (name, attributes in order, values decoded) of every fixture and of real pages
must be the same, but for the rules below, where the library keeps its default readers on
purpose. The tokenizer is switched into its script-data and raw-text states after SCRIPT and
STYLE start tags, as a tree builder switches it; a script or style element of qzhtml stands
for its start tag and, when the page has one, its end tag.

Where the two differ, and why (RULES holds a case of each):
- comment: a comment runs from "<!--" to the next "-->"; the tokenizer also ends one at
  "<!-->", "<!--->" and "--!>".
- declaration: "<!" runs to the next ">", as the tokenizer's doctype and bogus comment do,
  but "<!-" not followed by "-" is passed over and what follows read as text, where the
  tokenizer reads a bogus comment to ">": the tags agree, the text does not.
- script end: a SCRIPT or STYLE body ends at "</script" or "</style" followed by anything;
  the tokenizer needs a blank, "/" or ">" after the name, and in a script it keeps "<!--
  <script>" sections open past "</script>" (its escaped states).
- ASP, PHP, SSI: "<%" ... "%>" and "<?" ... "?>" are blocks of their own, "<!--#" ... "-->"
  a server-side include; the tokenizer reads "<%" as text, so tags inside the block are
  tags, "<?" as a bogus comment up to the first ">", and "<!--#" as a comment (which
  "--!>" ends).
- text: runs of whitespace become one space, and "</" at the very end of the input is
  dropped (the tokenizer gives it as text): the tags agree, the text does not.
Pages are compared whole, as text decoded the way the module decodes them; everything else
must agree.
"""
import glob
import os
import re

import pytest
import qzhtml
from conftest import FIXTURES, SOURCE_DIR, read

html5lib = pytest.importorskip("html5lib")
from html5lib._tokenizer import HTMLTokenizer  # noqa: E402
from html5lib.constants import tokenTypes  # noqa: E402

OWN_PAGES = sorted(glob.glob(os.path.join(SOURCE_DIR, "tests", "data", "html5", "*.html")))
# Real pages that the packages scripts/test installs bring along on Debian 12.
DEBIAN_PAGES = [p for p in ("/usr/share/doc/ninja-build/manual.html",
                            "/usr/share/doc/python3/python-policy.html") if os.path.isfile(p)]
PAGES = sorted(FIXTURES + glob.glob(os.path.join(SOURCE_DIR, "samples", "*.htm*"))) \
    + OWN_PAGES + DEBIAN_PAGES



def windows_1252(data):
    """Bytes as browsers read Windows-1252: its five undefined bytes as the C1 controls."""
    return "".join(chr(b) if 0x80 <= b < 0xA0 and bytes([b]).decode("cp1252", "replace")
                   == "\ufffd" else bytes([b]).decode("cp1252") for b in data)


def page_text(data):
    """The page as text, found the way links() and text() find it."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return windows_1252(data)


def qzhtml_tags(text):
    """Start and end tags of qzhtml's HTML5 reading of a page's text (a str, whose offsets
    count code points)."""
    tags = []
    for e in qzhtml.parse(text, kinds={"tag", "script", "style"}):
        attributes = list(e.attributes)
        name = e.name
        tags.append(("end" if e.end_tag else "start", name, attributes))
        if e.kind != "tag" and re.search(r"</" + name + r"[^>]*>\Z", text[e.start:e.end].lower()):
            tags.append(("end", name, []))
    return tags


def html5lib_tags(text):
    """Start and end tags of html5lib's tokenizer, switched as a tree builder switches it."""
    tokenizer = HTMLTokenizer(text)
    tags = []
    for token in tokenizer:
        if token["type"] == tokenTypes["StartTag"]:
            tags.append(("start", token["name"], list(token["data"].items())))
            if token["name"] == "script":
                tokenizer.state = tokenizer.scriptDataState
            elif token["name"] == "style":
                tokenizer.state = tokenizer.rawtextState
        elif token["type"] == tokenTypes["EndTag"]:
            first = {}
            for name, value in token["data"]:  # as the start tag: the first wins
                first.setdefault(name, value)
            tags.append(("end", token["name"], list(first.items())))
    return tags


@pytest.mark.parametrize("path", PAGES, ids=os.path.basename)
def test_tags_agree_with_html5lib(path):
    text = page_text(read(path))
    got = qzhtml_tags(text)
    assert got
    assert got == html5lib_tags(text)


def test_the_real_pages_are_there():
    assert len(OWN_PAGES) >= 3
    for name in ("shop.html", "app.html"):  # modern pages the default reading misses
        data = read(os.path.join(SOURCE_DIR, "tests", "data", "html5", name))
        assert len(qzhtml_tags(page_text(data))) > len(list(qzhtml.parse(data, kinds={"tag"},
                                                               html5=False)))


# (rule, page, qzhtml's tags, html5lib's tags): where the two differ on purpose. S and E
# make a start and an end tag without attributes.
def S(name, *attributes):
    return ("start", name, list(attributes))


def E(name):
    return ("end", name, [])


RULES = [
    ("comment", "<!--><b>-->", [], [S("b")]),
    ("comment", "<!-- a --!><b> -->", [], [S("b")]),
    ("script end", "<script>a</scripts><b></script>", [S("script"), E("script"), S("b"), E("script")],
     [S("script"), E("script")]),
    ("script end", "<script><!--<script></script><b>--></script>",
     [S("script"), E("script"), S("b"), E("script")], [S("script"), E("script")]),
    ("script end", "<style>a</styles><b></style>", [S("style"), E("style"), S("b"), E("style")],
     [S("style"), E("style")]),
    ("ASP", "<% if a<b then %>", [], [S("b", ("then", ""), ("%", ""))]),
    ("PHP", "<? if ($a > 1) { echo '<b>'; } ?>", [], [S("b")]),
    ("SSI", "<!--#echo var='x' --!><b> -->", [], [S("b")]),
]


@pytest.mark.parametrize("rule,page,ours,theirs", RULES, ids=[r[0] for r in RULES])
def test_where_the_two_differ(rule, page, ours, theirs):
    assert qzhtml_tags(page) == ours
    assert html5lib_tags(page) == theirs


@pytest.mark.parametrize("page,ours,theirs", [
    ("a   b", "a b", "a   b"),  # text: whitespace runs
    ("a</", "a", "a</"),  # text: "</" at the end of the input
    ("<!-x>y", "x>y", "y"),  # declaration: "<!-" passed over, a bogus comment to them
    ("<!DOCTYPE html [<!x>]>y", "]>y", "]>y"),  # declaration: both to the first ">"
])
def test_text_rules_leave_the_tags_alone(page, ours, theirs):
    got = "".join(e.text for e in qzhtml.parse(page.encode(), kinds={"text"}))
    tokens = [t for t in HTMLTokenizer(page)]
    assert got == ours
    assert "".join(t["data"] for t in tokens if t["type"] == tokenTypes["Characters"]) == theirs
    assert not [t for t in tokens if t["type"] in (tokenTypes["StartTag"], tokenTypes["EndTag"])]


# Zero bytes: the tokenizer makes each one U+FFFD in tag and attribute names, values,
# comments and script bodies, and passes U+0000 on in text, where tree builders drop it;
# qzhtml gives U+FFFD in text too, so that no character of the page is lost silently.
ZERO_PAGES = [
    "<a\0b x\0y=\"v\0w\" z=u\0v q='\0' \0>t</a\0b>",
    "<p \0=\0>a\0b\0\0c</p>",
    "<img src=\"a\0\">\0<br>",
    "<script>a\0b</script><style>\0</style><b>",
    "<!--\0--><i title=\0>",
    "\0",
]


@pytest.mark.parametrize("page", ZERO_PAGES)
def test_zero_bytes_agree_with_html5lib(page):
    assert "\0" not in repr(qzhtml_tags(page))
    assert qzhtml_tags(page) == html5lib_tags(page)
    if "<script" in page:
        return  # the tokenizer alone reads a script's body as text
    ours = "".join(e.text for e in qzhtml.parse(page.encode(), kinds={"text"}))
    theirs = "".join(t["data"] for t in HTMLTokenizer(page)
                     if t["type"] == tokenTypes["Characters"])
    assert ours == theirs.replace("\0", "\ufffd")
