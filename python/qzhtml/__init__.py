"""qzhtml: a streaming HTML parser that hands a document out one element at a time.

    import qzhtml
    with open("page.html", "rb") as f:
        for e in qzhtml.parse(f, kinds={"tag"}):
            print(e.start, e.name, e.attributes)

parse() yields Element named tuples (kind, text, start, end, tag_id, name, end_tag,
attributes); links() and text() do common jobs in C++. Each reads pages the way they
are written today by default (html5=True): tags by the HTML5 tokenizer's rules, every
name kept, character references decoded to UTF-8, links() and text() giving str in
the page's encoding. html5=False is the library's default reading: the HTML 4.01
tables, text and values bytes as written, entities decoded to Windows-1252 bytes.
"""
from ._qzhtml import (
    DEFAULT_FLAGS,
    KIND_FLAGS,
    KINDS,
    Element,
    ElementIterator,
    __version__,
    links,
    parse,
    text,
)

__all__ = [
    "DEFAULT_FLAGS",
    "KIND_FLAGS",
    "KINDS",
    "Element",
    "ElementIterator",
    "links",
    "parse",
    "text",
]
