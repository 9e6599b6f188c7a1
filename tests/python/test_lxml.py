"""links() against lxml (libxml2's HTML parser) on the same pages: every fixture, the pages
of tests/data/html5 and the real pages must give
- the links of lxml's iterlinks() (tag, attribute and URL; as multisets, since iterlinks
  gives an element's attributes in no fixed order and a style's URLs backwards), once the
  attributes lxml lacks (srcset, poster) are left out of ours;
- in order, the URL attributes read by XPath with srcset split as scripts/check-corpus
  splits it (which runs that comparison over the benchmark corpus).
The cases below show where the two differ, and why."""
import importlib.machinery
import importlib.util
import os

import collections

import pytest
import qzhtml
from conftest import SOURCE_DIR, read
from test_html5lib import PAGES

pytest.importorskip("lxml")
import lxml.html  # noqa: E402
from lxml import etree  # noqa: E402


def load_check_corpus():
    path = os.path.join(SOURCE_DIR, "scripts", "check-corpus")
    loader = importlib.machinery.SourceFileLoader("check_corpus", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


check = load_check_corpus()


XPATH_ATTRIBUTES = {"href", "src", "srcset", "poster", "action", "formaction", "cite", "data",
                    "background"}
NOT_IN_LXML = {"srcset", "poster"}


def our_links(page):
    return collections.Counter((link.tag, link.attribute, link.url) for link in qzhtml.links(page)
                               if link.attribute not in NOT_IN_LXML)


def lxml_iterlinks(text):
    root = etree.fromstring(text.encode("utf-8"), lxml.html.HTMLParser(encoding="utf-8"))
    if root is None:
        return collections.Counter()
    return collections.Counter((el.tag, attribute, url) for el, attribute, url, _ in root.iterlinks())


@pytest.mark.parametrize("path", PAGES, ids=os.path.basename)
def test_links_agree_with_lxml(path):
    data = read(path)
    text = check.page_text(data)
    assert our_links(data) == lxml_iterlinks(text)
    assert [v for v, _, _, attribute, _ in qzhtml.links(data)
            if attribute in XPATH_ATTRIBUTES] == check.lxml_links(text)


@pytest.mark.parametrize("page,ours,theirs", [
    # Covered by both, as tag, attribute, URL.
    ('<meta http-equiv=refresh content="5; url=/next"><svg><image xlink:href=i.svg /></svg>'
     '<img usemap=#m longdesc=d.html lowsrc=l.gif><style>@import "s.css"; a{b:url(c.png)}</style>'
     '<p style="background: url(\'bg.png\')">',
     [("meta", "content", "/next"), ("image", "xlink:href", "i.svg"), ("img", "usemap", "#m"),
      ("img", "longdesc", "d.html"), ("img", "lowsrc", "l.gif"), ("style", None, "s.css"),
      ("style", None, "c.png"), ("p", "style", "bg.png")], None),
    # A refresh without a URL reloads the page: no link (lxml gives the delay).
    ("<meta http-equiv=refresh content=5>", [], [("meta", "content", "5")]),
    # data is a URL on OBJECT only (lxml takes it on any element).
    ("<embed data=x.swf>", [], [("embed", "data", "x.swf")]),
    # OBJECT's URLs as written (lxml joins them with its codebase).
    ("<object codebase=http://c/ data=o.swf>", [("object", "codebase", "http://c/"),
                                                 ("object", "data", "o.swf")],
     [("object", "codebase", "http://c/"), ("object", "data", "http://c/o.swf")]),
    # CSS comments are skipped, and url() needs no quotes to be told (lxml reads inside them).
    ("<style>/* url(old.png) */ a{b:url( 'new.png' )}</style>", [("style", None, "new.png")],
     [("style", None, "old.png"), ("style", None, " 'new.png' ")]),
    # @import with single quotes or url() (lxml: double quotes only, url() as any url()).
    ("<style>@import 'a.css'; @import url(b.css);</style>",
     [("style", None, "a.css"), ("style", None, "b.css")], [("style", None, "b.css")]),
])
def test_where_iterlinks_differs(page, ours, theirs):
    assert sorted(our_links(page.encode()).elements(), key=repr) == sorted(ours, key=repr)
    want = ours if theirs is None else theirs
    got = lxml_iterlinks(page)
    assert sorted(got.elements(), key=repr) == sorted(want, key=repr)


@pytest.mark.parametrize("page,ours,theirs", [
    # libxml2 knows the references of HTML 4 only, and keeps 0x80 ... 0x9F as C1 controls.
    ('<a href="&ThickSpace;&fjlig;&#x80;">', ["\u205f\u200afj€"], ["&ThickSpace;&fjlig;\x80"]),
    # A comment ends at "-->" only (libxml2 ends it at "--!>" too, as HTML5 does).
    ("<!-- a --!><a href=c> -->", [], ["c"]),
    # "<?" ... "?>" is one block; libxml2 ends it at the first ">".
    ("<? x > <a href=p> ?>", [], ["p"]),
    # A byte 0 reads as U+FFFD (libxml2 ends the input there, inside the tag).
    ('<a href=u title="a\0b"><a href=v>', ["u", "v"], ["u"]),
])
def test_where_links_differ_from_lxml(page, ours, theirs):
    assert [v for v, *_ in qzhtml.links(page.encode())] == ours
    assert check.lxml_links(page) == theirs
    assert check.srcset_urls(" a.png 1x,b,c.png 2x , d(1,2).png 3x,,e,") == [
        "a.png", "b,c.png", "d(1,2).png", "e"]


# The elements text() breaks lines at, as a reader of the tree would list them.
BREAKING = {"address", "article", "aside", "blockquote", "body", "br", "caption", "center", "dd",
            "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
            "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr",
            "legend", "li", "listing", "main", "menu", "nav", "noscript", "ol", "optgroup",
            "option", "p", "plaintext", "pre", "search", "section", "select", "summary", "table",
            "tbody", "td", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "xmp"}


def tree_text(page):
    """The readable text of lxml's tree: a break before and after each BREAKING element,
    whitespace collapsed, one line per run between breaks."""
    parts = []

    def walk(el):
        if not isinstance(el.tag, str) or el.tag in ("script", "style"):
            parts.append(el.tail or "")
            return
        brk = el.tag in BREAKING
        parts.append("\n" if brk else "")
        parts.append(el.text or "")
        for child in el:
            walk(child)
        parts.append("\n" if brk else "")
        parts.append(el.tail or "")

    walk(lxml.html.document_fromstring(page))
    lines = (" ".join(line.split(" ")).strip() for line in
             "".join(parts).translate({9: 32, 10: 10, 12: 32, 13: 32}).split("\n"))
    return "".join(" ".join(line.split()) + "\n" for line in lines if line.strip())


@pytest.mark.parametrize("page", [
    "<table><caption>Prices</caption><tr><th>item</th><th>cost</th></tr>"
    "<tr><td>cell1</td><td>cell2</td></tr><tfoot><tr><td>sum<td>3</tr></tfoot></table>",
    "<header>Site</header><nav><a>one</a><a>two</a></nav><main><section><h2>Title</h2>"
    "<p>Para <b>bold</b> text</p></section><aside>side</aside></main><footer>end</footer>",
    "<form><fieldset><legend>Pick</legend><select><option>red<option>green"
    "<optgroup label=g><option>blue</optgroup></select></fieldset></form>",
    "<ul><li>a<li>b</ul><dl><dt>term<dd>def</dl><figure><img><figcaption>cap</figcaption>"
    "</figure><details><summary>more</summary>hidden</details>x<br>y<hr>z",
    "<div>one<div>two</div>three</div><blockquote>q</blockquote><address>addr</address>",
])
def test_text_breaks_where_a_tree_reader_breaks(page):
    assert qzhtml.text(page) == tree_text(page)
    assert "cell1cell2" not in qzhtml.text(page)
