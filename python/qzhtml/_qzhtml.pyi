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

_Data = bytes | bytearray | memoryview | _ReadInto | _Read

KINDS: frozenset[_Kind]
KIND_FLAGS: Mapping[_Kind, int]
DEFAULT_FLAGS: int
__version__: str

class Element(NamedTuple):
    """One element of an HTML document, a named tuple."""

    kind: _Kind
    text: bytes
    start: int
    end: int
    tag_id: int | None
    name: str | None
    end_tag: bool | None
    attributes: list[tuple[str, bytes]] | None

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
) -> ElementIterator: ...
@overload
def links(data: _Data, *, html5: Literal[True] = True) -> list[tuple[str, int]]: ...
@overload
def links(data: _Data, *, html5: Literal[False]) -> list[tuple[bytes, int]]: ...
@overload
def links(data: _Data, *, html5: bool) -> list[tuple[str, int]] | list[tuple[bytes, int]]: ...
@overload
def text(
    data: _Data, encoding: str | None = None, errors: str = "strict", *, html5: Literal[True] = True
) -> str: ...
@overload
def text(
    data: _Data, encoding: None = None, errors: str = "strict", *, html5: Literal[False]
) -> bytes: ...
@overload
def text(data: _Data, encoding: str, errors: str = "strict", *, html5: Literal[False]) -> str: ...
@overload
def text(
    data: _Data, encoding: str | None = None, errors: str = "strict", *, html5: bool
) -> str | bytes: ...
