"""Bad arguments and failing file objects give the documented Python exceptions."""
import io

import pytest
import qzhtml

DOC = b"<p>a</p>" * 10


@pytest.mark.parametrize("call,error,words", [
    (lambda: qzhtml.parse("<p>", html5=False), TypeError, "not str.*HTML5 reading only"),
    (lambda: qzhtml.text("<p>", html5=False), TypeError, "not str.*HTML5 reading only"),
    (lambda: qzhtml.parse(42), TypeError, "data must be bytes.*not int"),
    (lambda: qzhtml.parse(io.StringIO("<p>")), TypeError, "data must be a binary file"),
    (lambda: qzhtml.links(None), TypeError, "data must be bytes.*not NoneType"),
    (lambda: qzhtml.text(["<p>"]), TypeError, "data must be bytes.*not list"),
    (lambda: qzhtml.parse(DOC, kinds="tag"), TypeError, "kinds must be a set.*not str"),
    (lambda: qzhtml.parse(DOC, kinds=7), TypeError, "kinds must be a set.*not int"),
    (lambda: qzhtml.parse(DOC, kinds={b"tag"}), TypeError, "kinds must hold kind names.*bytes"),
    (lambda: qzhtml.parse(DOC, kinds={"tag", "tags"}), ValueError, "unknown kind 'tags'"),
    (lambda: qzhtml.parse(DOC, kinds={"none"}), ValueError, "unknown kind 'none'"),
    (lambda: qzhtml.parse(DOC, flags="128"), TypeError, "flags must be an int.*not str"),
    (lambda: qzhtml.parse(DOC, flags=True), TypeError, "flags must be an int.*not bool"),
    (lambda: qzhtml.parse(DOC, flags=-1), ValueError, "flags must be between"),
    (lambda: qzhtml.parse(DOC, flags=2**32), ValueError, "flags must be between"),
    (lambda: qzhtml.parse(DOC, flags=2**80), ValueError, "flags must be between"),
    (lambda: qzhtml.parse(DOC, kinds={"tag"}, flags=128), TypeError, "kinds and flags"),
    (lambda: qzhtml.parse(DOC, {"tag"}), TypeError,
     r"parse\(\) takes at most 1 positional argument \(2 given\)"),
    (lambda: qzhtml.links(DOC, base="x"), TypeError,
     r"^links\(\) got an unexpected keyword argument 'base'$"),
    (lambda: qzhtml.text(DOC, data=DOC), TypeError, r"text\(\) got multiple values for argument 'data'"),
    (lambda: qzhtml.sniff(), TypeError, r"sniff\(\) missing required argument 'data'"),
    (lambda: qzhtml.text(DOC, encoding=1), TypeError, "encoding must be str or None, not int"),
    (lambda: qzhtml.parse(DOC, encoding=b"utf-8"), TypeError, "encoding must be str or None"),
    (lambda: qzhtml.text(DOC, encoding="cp1252", errors=None), TypeError, "errors must be str"),
    (lambda: qzhtml.text(DOC, encoding="no-such-codec"), LookupError, "no-such-codec"),
    (lambda: qzhtml.links(DOC, encoding="utf-9"), LookupError, "unknown encoding label 'utf-9'"),
    (lambda: qzhtml.links(DOC, base_url=b"http://x/"), TypeError, "base_url must be str"),
    (lambda: qzhtml.links(DOC, html5=False, base_url="http://x/"), ValueError, "HTML5 reading"),
    (lambda: qzhtml.parse(DOC, html5=False, encoding="utf-8"), ValueError, "HTML5 reading"),
])
def test_bad_arguments(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_a_non_contiguous_buffer_is_refused():
    with pytest.raises(BufferError):
        qzhtml.parse(memoryview(DOC)[::2])


class Failing(io.RawIOBase):
    """Reads DOC, then on the next call raises the error it was given, or returns result."""

    def __init__(self, error=None, result=None):
        self.error, self.result, self.calls = error, result, 0

    def readable(self):
        return True

    def readinto(self, buffer):
        self.calls += 1
        if self.calls == 1:
            buffer[:len(DOC)] = DOC
            return len(DOC)
        if self.error:
            raise self.error
        return self.result


def test_what_read_raises_comes_out_of_the_iteration_unchanged():
    error = OSError(5, "disk on fire")
    it = qzhtml.parse(Failing(error), html5=False)
    elements = []
    with pytest.raises(OSError) as caught:
        for e in it:
            elements.append(e)
    assert caught.value is error
    assert len(elements) == 29  # the last element, cut by the block's end, was not delivered
    assert list(it) == []  # the run is over
    with pytest.raises(OSError) as caught:  # the HTML5 reading reads a head of 1,024 bytes first
        next(qzhtml.parse(Failing(error)))
    assert caught.value is error
    with pytest.raises(OSError) as caught:
        qzhtml.links(Failing(error))
    assert caught.value is error


@pytest.mark.parametrize("source,error,words", [
    (Failing(result=None), TypeError, r"readinto\(\) returned NoneType, not int"),
    (Failing(result=65537), ValueError, r"readinto\(\) returned 65537 for a buffer of 65536"),
    (Failing(result=-1), ValueError, r"readinto\(\) returned -1"),
])
def test_a_bad_readinto_result(source, error, words):
    with pytest.raises(error, match=words):
        list(qzhtml.parse(source))


def test_read_returning_text():
    class TextRead:
        def read(self, n):
            return "<p>"

    with pytest.raises(TypeError, match=r"read\(\) returned str, not bytes"):
        list(qzhtml.parse(TextRead()))


def test_an_iterator_cannot_be_advanced_from_its_own_file():
    class Reentrant(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, buffer):
            next(it)
            return 0

    it = qzhtml.parse(Reentrant())
    with pytest.raises(ValueError, match="already running"):
        next(it)


def test_types_cannot_be_made_from_python():
    with pytest.raises(TypeError):
        qzhtml.ElementIterator()


BIG = b"<p>" + b"x" * 50_000_000
BIG_TEXT = "k" * 50_000_000


@pytest.mark.parametrize("call", [
    lambda: qzhtml.links(BIG, base=BIG),
    lambda: qzhtml.links(BIG, **{BIG_TEXT: 1}),
    lambda: qzhtml.parse(BIG, {"tag"}),
    lambda: qzhtml.parse(BIG, kinds={BIG_TEXT}),
    lambda: qzhtml.parse(BIG, kinds=BIG_TEXT),
    lambda: qzhtml.parse(BIG, flags=BIG),
    lambda: qzhtml.text(BIG, encoding=BIG_TEXT),
    lambda: qzhtml.text(BIG, BIG_TEXT, html5=False),
    lambda: qzhtml.text(BIG, encoding=BIG),
    lambda: qzhtml.sniff(BIG, BIG_TEXT),
    lambda: qzhtml.links(BIG, base_url=BIG),
    lambda: qzhtml.parse(BIG, html5=False, encoding=BIG_TEXT),
    lambda: qzhtml.text(BIG_TEXT, html5=False),
    lambda: qzhtml.links([BIG]),
])
def test_no_error_message_quotes_a_large_argument(call):
    with pytest.raises((TypeError, ValueError, LookupError)) as caught:
        call()
    assert len(str(caught.value)) < 300
