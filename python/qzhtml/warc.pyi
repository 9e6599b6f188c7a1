import os
from typing import IO, Iterator, NamedTuple

_Source = str | bytes | os.PathLike[str] | os.PathLike[bytes] | IO[bytes]

AVAILABLE: bool

class WarcRecord(NamedTuple):
    """One WARC record, as records() gives it."""

    uri: str
    date: str
    record_id: str
    type: str
    status: int | None
    headers: list[tuple[str, str]]
    charset: str | None
    payload: bytes
    offset: int

class WarcError(NamedTuple):
    """A fault in a WARC file, yielded in its place among the other items."""

    offset: int
    reason: str

class WarcLink(NamedTuple):
    """One link of an HTML record, as links() gives it."""

    page: str
    url: str | bytes
    offset: int
    tag: str
    attribute: str | None
    rel: str | bytes | None
    record: int

class WarcText(NamedTuple):
    """The readable text of an HTML record, as text() gives it."""

    page: str
    text: str
    record: int

def records(path_or_file: _Source, html_only: bool = True, *, start: int = 0,
            stop: int | None = None) -> Iterator[WarcRecord | WarcError]: ...
def links(path_or_file: _Source, *, html5: bool = True, start: int = 0,
          stop: int | None = None) -> Iterator[WarcLink | WarcError]: ...
def text(path_or_file: _Source, *, start: int = 0,
         stop: int | None = None) -> Iterator[WarcText | WarcError]: ...
def splittable(path_or_file: _Source) -> bool: ...
