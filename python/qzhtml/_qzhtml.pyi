from typing import AbstractSet, Iterable, Iterator, Literal, Mapping, Protocol, overload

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

class Element(tuple[object, ...]):
    """One element of an HTML document, a named tuple."""
    @property
    def kind(self) -> _Kind: ...
    @property
    def text(self) -> bytes: ...
    @property
    def start(self) -> int: ...
    @property
    def end(self) -> int: ...
    @property
    def tag_id(self) -> int | None: ...
    @property
    def name(self) -> str | None: ...
    @property
    def end_tag(self) -> bool | None: ...
    @property
    def attributes(self) -> list[tuple[str, bytes]] | None: ...
    n_fields: int
    n_sequence_fields: int
    n_unnamed_fields: int

class ElementIterator(Iterator[Element]):
    def __iter__(self) -> ElementIterator: ...
    def __next__(self) -> Element: ...

def parse(
    data: _Data,
    *,
    kinds: AbstractSet[str] | Iterable[str] | None = None,
    entities: bool = True,
    flags: int | None = None,
) -> ElementIterator: ...
def links(data: _Data) -> list[tuple[bytes, int]]: ...
@overload
def text(data: _Data, encoding: None = None, errors: str = "strict") -> bytes: ...
@overload
def text(data: _Data, encoding: str, errors: str = "strict") -> str: ...
