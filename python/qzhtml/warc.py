"""qzhtml.warc: the records of WARC files (WARC/1.0 and 1.1, uncompressed, gzip per record
or one gzip stream), and the links and text of their HTML pages.

    import qzhtml.warc
    for item in qzhtml.warc.links("crawl.warc.gz"):
        if isinstance(item, qzhtml.warc.WarcError):
            print("fault at", item.offset, item.reason)
        else:
            print(item.page, item.url)

records() yields WarcRecord, links() WarcLink and text() WarcText named tuples. The
reading, decoding and parsing run in C++ without the GIL, a batch of records at a time
(about 1 MiB of payload), so that a file of any size costs a batch of memory.

Faults never stop a reading and never pass silently: each one the reader finds (a corrupt
gzip member, a bad header, a chunked or content coding that fails, the file ending in a
record) is yielded as a WarcError(offset, reason) in its place in file order, and the
reading goes on at the next record. offset is that of the record concerned: a fault in a
record's payload follows that record (whose payload is then cut short, or empty for a
content coding the reader does not know) and carries its offset; a fault in records that
could not be read carries theirs, and comes before the next record read.

path_or_file: a path (str, bytes or os.PathLike), opened here and closed when the
iteration ends; or a binary file object: one with a working fileno() is read through that
descriptor from its current position (tell()) without the GIL, and its position is
undefined afterwards; any other (io.BytesIO...) is read whole into memory first. The file
object stays the caller's to close, and must stay open while the iteration runs.

start and stop (keywords of each function) read a part of a file: only the records that
start (their offset) in [start, stop), from the first record start at or after start,
found without reading what lies before it (a gzip member, or uncompressed a "WARC/1."
line, that starts a whole WARC header); the last record read starts before stop and is
read whole. Ranges [0, a), [a, b), [b, None) give each record and fault of the whole
reading once, for any a and b, so that workers can share a very large file. A file that
is not splittable() (one gzip stream) is read whole by the range holding its start and
not at all by the others.

The module must have been built with the WARC reader (qzhtml::warc, which needs zlib):
the CMake build has it when zlib is found; the wheel setup.py builds leaves it out, so
that the extension needs only the C and C++ runtimes, unless QZHTML_WITH_WARC=1 is set
(the extension then needs libz). Without it, each function raises ImportError.
AVAILABLE tells.
"""
import io
import itertools
import os
from typing import IO, Iterator, Literal, NamedTuple, Union

# Private: the stubs of _qzhtml leave it out, as stubtest cannot type its metaclass.
from ._qzhtml import _WarcReader  # type: ignore[attr-defined]

__all__ = ["AVAILABLE", "WarcError", "WarcLink", "WarcRecord", "WarcText", "links", "records",
           "splittable", "text"]

AVAILABLE: bool = _WarcReader.available

_Mode = Literal["records", "links", "text"]
_Source = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]]


class WarcRecord(NamedTuple):
    """One WARC record, as records() gives it."""

    uri: str
    """WARC-Target-URI ('' when there is none)."""
    date: str
    """WARC-Date as written."""
    record_id: str
    """WARC-Record-ID, with its <>."""
    type: str
    """WARC-Type: 'response', 'resource', 'request', 'warcinfo', 'metadata', ..."""
    status: int | None
    """The HTTP status code of a response, None for a record with no HTTP status line."""
    headers: list[tuple[str, str]]
    """The HTTP headers (name, value) in order, read as Latin-1; [] for no HTTP block."""
    charset: str | None
    """The charset of the payload's Content-Type, or None."""
    payload: bytes
    """The payload: an HTTP response's body with its transfer and content codings undone,
    any other record's whole block."""
    offset: int
    """Where the record starts in the file (its gzip member's start in a compressed file)."""


class WarcError(NamedTuple):
    """A fault in a WARC file, yielded in its place among the other items."""

    offset: int
    """The file offset of the record concerned (or of the bytes, when in no record)."""
    reason: str
    """What went wrong and what was skipped, in one line."""


class WarcLink(NamedTuple):
    """One link of an HTML record, as links() gives it."""

    page: str
    """The record's WARC-Target-URI."""
    url: str | bytes
    """The URL resolved against the page's <base href> and its URI (str); with
    html5=False, bytes as written, resolved against the URI."""
    offset: int
    """The offset of the '<' of its start tag in the page, as qzhtml.links reports it."""
    tag: str
    """The element's name in lower case."""
    attribute: str | None
    """The attribute's name in lower case, None for a URL of a STYLE body."""
    rel: str | bytes | None
    """The element's rel attribute, or None."""
    record: int
    """The file offset of the record, as WarcRecord.offset."""


class WarcText(NamedTuple):
    """The readable text of an HTML record, as text() gives it."""

    page: str
    """The record's WARC-Target-URI."""
    text: str
    """The text, as qzhtml.text gives it."""
    record: int
    """The file offset of the record, as WarcRecord.offset."""


_TYPES = (WarcRecord, WarcError, WarcLink, WarcText)
_END = 2**64 - 1


def _reader(path_or_file: _Source, mode: _Mode, html_only: bool, html5: bool, start: int,
            stop: int | None) -> _WarcReader:
    if not AVAILABLE:
        _WarcReader(-1, None, mode, html_only, html5, _TYPES, None, False, 0, 0)  # ImportError
    if start < 0 or (stop is not None and stop < 0):
        raise ValueError("start and stop must not be negative")
    span = (start, _END if stop is None else min(stop, _END))
    if isinstance(path_or_file, (str, bytes, os.PathLike)):
        owned = open(path_or_file, "rb")
        try:
            return _WarcReader(owned.fileno(), None, mode, html_only, html5, _TYPES, owned, True,
                               *span)
        except BaseException:
            owned.close()
            raise
    fd = -1
    try:
        fd = path_or_file.fileno()
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        pass
    if fd >= 0:
        # A buffered file has read ahead of where it stands: the descriptor starts there.
        if path_or_file.seekable():
            os.lseek(fd, path_or_file.tell(), os.SEEK_SET)
        return _WarcReader(fd, None, mode, html_only, html5, _TYPES, path_or_file, False, *span)
    data = path_or_file.read()
    if not isinstance(data, bytes):
        data = bytes(data)
    return _WarcReader(-1, data, mode, html_only, html5, _TYPES, None, False, *span)


def _open(path_or_file: _Source, mode: _Mode, html_only: bool, html5: bool, start: int,
          stop: int | None) -> Iterator[object]:
    return _items(_reader(path_or_file, mode, html_only, html5, start, stop))


def _items(reader: _WarcReader) -> Iterator[object]:
    # The items of batch after batch, handed on by C code: a crawl has millions of links,
    # and a Python frame for each would cost more than finding it. The reader closes a file
    # it was given to close at the end, or when it is dropped.
    return itertools.chain.from_iterable(iter(reader.batch, []))


def records(path_or_file: _Source, html_only: bool = True, *, start: int = 0,
            stop: int | None = None) -> Iterator[WarcRecord | WarcError]:
    """The records of a WARC file in order, as WarcRecord, with WarcError for each fault.

    html_only (the default): only response and resource records whose payload is HTML (an
    HTTP Content-Type of text/html or application/xhtml+xml, or none and a payload that
    starts as HTML does); False: every record. The path or file is opened, and a file
    object's descriptor checked, when records() is called; the rest runs as the iterator
    is advanced. See the module's documentation for path_or_file, the faults and start and
    stop.
    """
    return _open(path_or_file, "records", html_only, True, start,  # type: ignore[return-value]
                 stop)


def links(path_or_file: _Source, *, html5: bool = True, start: int = 0,
          stop: int | None = None) -> Iterator[WarcLink | WarcError]:
    """Every link of every HTML record of a WARC file, as WarcLink, with WarcError for each
    fault.

    html5=True (the default): the links qzhtml.links finds, each URL resolved against the
    page's first <base href> and the record's URI (WARC-Target-URI) as base_url does; the
    page is decoded with the charset of its HTTP Content-Type as the transport encoding
    (it wins over the page's meta; a byte order mark wins over it). html5=False: the
    default reading's href and src values, bytes as written, resolved against the URI.
    start and stop: a part of the file, as the module's documentation says.
    """
    return _open(path_or_file, "links", True, html5, start, stop)  # type: ignore[return-value]


def text(path_or_file: _Source, *, start: int = 0,
         stop: int | None = None) -> Iterator[WarcText | WarcError]:
    """The readable text of every HTML record of a WARC file, as WarcText (page, text,
    record), with WarcError for each fault. The text is qzhtml.text's, the page decoded
    with its HTTP charset as the transport encoding; start and stop: a part of the file."""
    return _open(path_or_file, "text", True, True, start, stop)  # type: ignore[return-value]


def splittable(path_or_file: _Source) -> bool:
    """True when the WARC file can be read by ranges (start, stop): uncompressed, or one
    gzip member per record (the first record alone in the first member); False for one
    gzip stream, a file whose first record is faulty, or one that cannot seek (a pipe).
    Reads the first record; a file object's position is undefined afterwards."""
    reader = _reader(path_or_file, "records", False, True, 0, None)
    try:
        return reader.splittable()
    finally:
        del reader  # closes a file opened here
