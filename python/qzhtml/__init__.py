"""qzhtml: a streaming HTML parser that hands a document out one element at a time.

    import qzhtml
    with open("page.html", "rb") as f:
        for e in qzhtml.parse(f, kinds={"tag"}):
            print(e.start, e.name, e.attributes)

parse() yields Element named tuples (kind, text, start, end, tag_id, name, end_tag,
attributes); links() gives Link named tuples (url, offset, tag, attribute, rel) and
text() the readable text, both in C++; sniff() tells the encoding a page is read in.
Each reads pages the way browsers read them today by default (html5=True): the page
decoded in its encoding (byte order mark, the encoding argument as an HTTP charset,
meta, UTF-8, windows-1252), tags by the HTML5 tokenizer's rules, every name kept,
character references decoded, everything str. html5=False is the library's default
reading: the HTML 4.01 tables, text and values bytes as written, entities decoded to
Windows-1252 bytes.

qzhtml.warc (import it) reads WARC files: their records, and the links and text of their
HTML pages, with each fault the reader finds yielded in its place.
"""
from ._qzhtml import (
    DEFAULT_FLAGS,
    KIND_FLAGS,
    KINDS,
    Element,
    ElementIterator,
    Link,
    Sniffed,
    __version__,
    links,
    parse,
    sniff,
    text,
)

__all__ = [
    "DEFAULT_FLAGS",
    "KIND_FLAGS",
    "KINDS",
    "Element",
    "ElementIterator",
    "Link",
    "Sniffed",
    "links",
    "parse",
    "sniff",
    "text",
]
