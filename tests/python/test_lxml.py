"""links() against lxml (libxml2's HTML parser) on the same pages, with the URL attributes
read by XPath and srcset split as scripts/check-corpus splits it (which runs the same
comparison over the benchmark corpus): every fixture, the pages of tests/data/html5 and the
real pages must give the same links, in order; the cases below show where the two differ,
and why."""
import importlib.machinery
import importlib.util
import os

import pytest
import qzhtml
from conftest import SOURCE_DIR, read
from test_html5lib import PAGES

pytest.importorskip("lxml")


def load_check_corpus():
    path = os.path.join(SOURCE_DIR, "scripts", "check-corpus")
    loader = importlib.machinery.SourceFileLoader("check_corpus", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


check = load_check_corpus()


@pytest.mark.parametrize("path", PAGES, ids=os.path.basename)
def test_links_agree_with_lxml(path):
    data = read(path)
    assert [v for v, _ in qzhtml.links(data)] == check.lxml_links(check.page_text(data))


@pytest.mark.parametrize("page,ours,theirs", [
    # libxml2 knows the references of HTML 4 only, and keeps 0x80 ... 0x9F as C1 controls.
    ('<a href="&ThickSpace;&fjlig;&#x80;">', ["\u205f\u200afj€"], ["&ThickSpace;&fjlig;\x80"]),
    # A comment ends at "-->" only (libxml2 ends it at "--!>" too, as HTML5 does).
    ("<!-- a --!><a href=c> -->", [], ["c"]),
    # "<?" ... "?>" is one block; libxml2 ends it at the first ">".
    ("<? x > <a href=p> ?>", [], ["p"]),
    # A byte 0 ends the input, here inside the tag.
    ('<a href=u title="a\0b"><a href=v>', [], ["u"]),
])
def test_where_links_differ_from_lxml(page, ours, theirs):
    assert [v for v, _ in qzhtml.links(page.encode())] == ours
    assert check.lxml_links(page) == theirs
    assert check.srcset_urls(" a.png 1x,b,c.png 2x , d(1,2).png 3x,,e,") == [
        "a.png", "b,c.png", "d(1,2).png", "e"]
