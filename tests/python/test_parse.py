"""qzhtml.parse: its elements equal the C++ library's, whatever the input's type."""
import io
import os

import pytest
import qzhtml
from conftest import FIXTURES, MIXED, dump_line, read

# (keyword arguments, flag word, entities): the C++ side gets the flag word. The default
# reading (html5=False) is the library's default.
SETTINGS = [
    ({"html5": False}, 758, True),
    ({"kinds": qzhtml.KINDS, "html5": False}, 0x2FF, True),
    ({"kinds": {"tag"}, "html5": False}, 128, True),
    ({"kinds": ["text", "script"], "entities": False, "html5": False}, 512 | 16, False),
    ({"kinds": ("asp", "php", "ssi", "dtd", "comment", "style"), "html5": False},
     1 | 8 | 32 | 4 | 2 | 64, True),
    # tags through the empty filter: scripts and styles only
    ({"flags": 0x3FF, "html5": False}, 0x3FF, True),
    # bits above 9 change nothing
    ({"flags": 0xFFFFFC00 | 128, "entities": 0, "html5": False}, 128, False),
    ({"kinds": set(), "html5": False}, 0, True),
]


@pytest.mark.parametrize("kwargs,flags,entities", SETTINGS, ids=lambda v: repr(v))
def test_elements_equal_the_librarys_on_every_fixture(library_dump, kwargs, flags, entities):
    for path in FIXTURES:
        got = [dump_line(e) for e in qzhtml.parse(read(path), **kwargs)]
        assert got == library_dump(path, flags, entities), path


def test_each_kinds_flag_reports_that_kind_alone():
    doc = read(MIXED)
    everything = list(qzhtml.parse(doc, kinds=qzhtml.KINDS))
    assert {e.kind for e in everything} == qzhtml.KINDS  # the fixture holds every kind
    assert set(qzhtml.KIND_FLAGS) == qzhtml.KINDS
    for kind, flag in qzhtml.KIND_FLAGS.items():
        got = list(qzhtml.parse(doc, flags=flag))
        assert got == [e for e in everything if e.kind == kind], kind
        assert got == list(qzhtml.parse(doc, kinds={kind})), kind
    assert list(qzhtml.parse(doc, flags=qzhtml.DEFAULT_FLAGS)) == list(qzhtml.parse(doc))


def test_fields_of_each_kind():
    doc = b'<p class=x ID="y">a &amp; b</P ALIGN=left><!-- c --><script src=u.js>1<2</script>'
    got = list(qzhtml.parse(doc, kinds=qzhtml.KINDS, html5=False))
    assert got == [
        ("tag", b'<P class="x" id="y">', 0, 18, 65, "P", False, [("class", b"x"), ("id", b"y")]),
        ("text", b"a & b", 18, 27, None, None, None, None),
        ("tag", b'</P align="left">', 27, 42, 65, "P", True, [("align", b"left")]),
        ("comment", b" c ", 42, 52, None, None, None, None),
        ("script", b"1<2", 52, 81, 71, "SCRIPT", False, [("src", b"u.js")]),
    ]
    tag = got[0]
    assert (tag.kind, tag.text, tag.start, tag.end) == tuple(tag[:4])
    assert (tag.tag_id, tag.name, tag.end_tag, tag.attributes) == tuple(tag[4:])
    assert isinstance(tag, qzhtml.Element)


class ShortReads(io.RawIOBase):
    """A raw stream that hands out at most a few bytes per readinto, sizes cycling."""

    def __init__(self, data):
        self.data, self.pos, self.calls = data, 0, 0

    def readable(self):
        return True

    def readinto(self, buffer):
        self.calls += 1
        n = min(len(buffer), 1 + self.calls % 7, len(self.data) - self.pos)
        buffer[:n] = self.data[self.pos:self.pos + n]
        self.pos += n
        return n


class ReadOnly:
    """A file-like object with read() only, returning blocks of its own size."""

    def __init__(self, data, size):
        self.data, self.pos, self.size = data, 0, size

    def read(self, n):
        n = min(n, self.size)
        block = self.data[self.pos:self.pos + n]
        self.pos += n
        return block


def inputs(data, path):
    """The same bytes as each kind of input parse takes."""
    yield "bytearray", bytearray(data)
    yield "memoryview", memoryview(data)
    yield "memoryview slice", memoryview(b"xx" + data + b"yy")[2:-2]
    yield "BytesIO", io.BytesIO(data)
    yield "open file", open(path, "rb")
    yield "unbuffered file", open(path, "rb", buffering=0)
    yield "short readinto", ShortReads(data)
    yield "read() only", ReadOnly(data, 1000)


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    """Over 64 KiB, so that files are read in several blocks and elements cross them."""
    data = read(MIXED) * 300
    path = tmp_path_factory.mktemp("large") / "large.html"
    path.write_bytes(data)
    return data, str(path)


@pytest.mark.parametrize("kwargs", [{}, {"kinds": qzhtml.KINDS, "entities": False}])
def test_every_input_type_gives_what_bytes_give(large, kwargs):
    data, path = large
    want = list(qzhtml.parse(data, **kwargs))
    assert len(want) > 5000
    for name, source in inputs(data, path):
        assert list(qzhtml.parse(source, **kwargs)) == want, name
        if hasattr(source, "close"):
            source.close()


def test_a_file_is_read_in_blocks_not_whole(large):
    data, _ = large
    source = ReadOnly(data, 1 << 30)
    sizes = []
    real_read = source.read
    source.read = lambda n: (sizes.append(n), real_read(n))[1]
    it = qzhtml.parse(source)
    next(it)
    assert sizes and max(sizes) <= 65536
    assert list(it)
    assert len(sizes) >= len(data) // 65536


def test_a_bytearray_cannot_be_resized_while_parsed():
    data = bytearray(read(MIXED))
    it = qzhtml.parse(data)
    first = next(it)
    with pytest.raises(BufferError):
        data.extend(b"<p>")
    rest = list(it)
    data.extend(b"<p>")  # released once the iterator is exhausted
    assert [first] + rest == list(qzhtml.parse(read(MIXED)))


def test_a_byte_0_ends_the_default_reading_and_is_u_fffd_in_the_html5_one():
    assert [e.text for e in qzhtml.parse(b"ab\0<p>cd", html5=False)] == [b"ab"]
    for source in (b"ab\0<p>cd", io.BytesIO(b"ab\0<p>cd"), "ab\0<p>cd"):
        assert [e.text for e in qzhtml.parse(source)] == ["ab\ufffd", "<P>", "cd"]


@pytest.mark.skipif(not os.environ.get("QZHTML_BIG_TESTS"),
                    reason="needs 2 GiB of memory; set QZHTML_BIG_TESTS=1")
def test_an_element_past_the_size_limit_is_a_value_error():
    class Comment(io.RawIOBase):
        """"<!--" and then 2 GiB of comment body, made as it is read."""

        def __init__(self):
            self.left = 2**31 + 65536

        def readable(self):
            return True

        def readinto(self, buffer):
            if self.left == 2**31 + 65536:
                buffer[:4] = b"<!--"
                buffer[4:] = b"x" * (len(buffer) - 4)
            elif self.left < len(buffer):
                buffer[:self.left] = b"x" * self.left
                n, self.left = self.left, 0
                return n
            self.left -= len(buffer)
            return len(buffer)

    it = qzhtml.parse(Comment())
    with pytest.raises(ValueError, match="element larger than"):
        next(it)
    assert list(it) == []
