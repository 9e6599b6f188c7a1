from typing import (
    AbstractSet,
    Iterable,
    Iterator,
    Literal,
    Mapping,
    NamedTuple,
    Protocol,
    final,
    overload,
)

_Kind = Literal["asp", "comment", "dtd", "php", "script", "ssi", "style", "tag", "text"]

class _ReadInto(Protocol):
    def readinto(self, buffer: bytearray, /) -> int: ...

class _Read(Protocol):
    def read(self, size: int, /) -> bytes: ...

_Bytes = bytes | bytearray | memoryview | _ReadInto | _Read
_Data = _Bytes | str

KINDS: frozenset[_Kind]
KIND_FLAGS: Mapping[_Kind, int]
DEFAULT_FLAGS: int
__version__: str

class Element(NamedTuple):
    """One element of an HTML document, a named tuple."""

    kind: _Kind
    text: str | bytes
    start: int
    end: int
    tag_id: int | None
    name: str | None
    end_tag: bool | None
    attributes: list[tuple[str, str]] | list[tuple[str, bytes]] | None

class Link(NamedTuple):
    """One link of an HTML document, a named tuple."""

    url: str | bytes
    offset: int
    tag: str
    attribute: str | None
    rel: str | bytes | None

class Sniffed(NamedTuple):
    """The encoding of a page and where it was found, a named tuple."""

    encoding: str
    source: Literal["bom", "transport", "meta", "utf-8", "default", "str"]

@final
class ElementIterator(Iterator[Element]):
    def __iter__(self) -> ElementIterator: ...
    def __next__(self) -> Element: ...

def parse(
    data: _Data,
    *,
    kinds: AbstractSet[str] | Iterable[str] | None = None,
    entities: bool = True,
    flags: int | None = None,
    html5: bool = True,
    encoding: str | None = None,
) -> ElementIterator: ...
def links(
    data: _Data, *, html5: bool = True, base_url: str | None = None, encoding: str | None = None
) -> list[Link]: ...
@overload
def text(
    data: _Data, encoding: str | None = None, errors: str = "strict", *, html5: Literal[True] = True
) -> str: ...
@overload
def text(
    data: _Bytes, encoding: None = None, errors: str = "strict", *, html5: Literal[False]
) -> bytes: ...
@overload
def text(data: _Bytes, encoding: str, errors: str = "strict", *, html5: Literal[False]) -> str: ...
@overload
def text(
    data: _Data, encoding: str | None = None, errors: str = "strict", *, html5: bool
) -> str | bytes: ...
def sniff(data: _Data, encoding: str | None = None) -> Sniffed: ...
