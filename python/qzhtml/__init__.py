"""qzhtml: a streaming HTML parser that hands a document out one element at a time.

    import qzhtml
    with open("page.html", "rb") as f:
        for e in qzhtml.parse(f, kinds={"tag"}):
            print(e.start, e.name, e.attributes)

parse() yields Element tuples (kind, text, start, end, tag_id, name, end_tag,
attributes); links() and text() do common jobs in C++. The parser reads bytes: text
and attribute values are bytes as written, decoded entities Windows-1252 bytes.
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
