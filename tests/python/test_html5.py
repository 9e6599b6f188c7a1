"""The HTML5 reading (html5=True, the default) of parse, links and text: names the tables
lack, references decoded, the page's encoding from every source, str in and out."""
import io

import pytest
import qzhtml
from test_parse import ShortReads

PAGE = ('<p class=x>caf&eacute;&nbsp;&#x1F600;&#128;</p><my-widget data-src="a.png" '
        'aria-label=\'a>b\'><svg:rect xlink:href="#r"/></my-widget>')


def test_parse_names_every_tag_and_attribute():
    got = [e for e in qzhtml.parse(PAGE.encode(), kinds={"tag", "text"})]
    assert [(e.kind, e.tag_id, e.name, e.end_tag) for e in got] == [
        ("tag", 65, "p", False), ("text", None, None, None), ("tag", 65, "p", True),
        ("tag", 0, "my-widget", False), ("tag", 0, "svg:rect", False),
        ("tag", 0, "my-widget", True)]
    assert got[1].text == "café\xa0😀€"
    assert got[3].attributes == [("data-src", "a.png"), ("aria-label", "a>b")]
    assert got[3].text == '<MY-WIDGET data-src="a.png" aria-label="a>b">'
    assert got[4].attributes == [("xlink:href", "#r")]
    # A page outside UTF-8 is Windows-1252, names included.
    odd = next(qzhtml.parse(b"<x\xe9 y\xff=\x80>"))
    assert (odd.name, odd.attributes) == ("xé", [("yÿ", "€")])
    # The default reading knows none of it.
    default = [e.name for e in qzhtml.parse(PAGE.encode(), kinds={"tag"}, html5=False)]
    assert default == ["P", "P"]


UTF16_PAGE = '<a href="caf&eacute;">é</a><p>\U0001F600'


@pytest.mark.parametrize("codec", ["utf-16-le", "utf-16-be"])
def test_a_utf16_page_is_read_as_its_utf8_form(codec):
    utf8 = UTF16_PAGE.encode()
    data = "\ufeff".encode(codec) + UTF16_PAGE.encode(codec)
    want = list(qzhtml.parse(utf8))
    assert want[0].attributes == [("href", "café")]
    for source in (data, bytearray(data), io.BytesIO(data), ShortReads(data)):
        assert list(qzhtml.parse(source)) == want
    assert [link[:2] for link in qzhtml.links(data)] == [("café", 0)]
    assert qzhtml.text(data) == "é\n😀\n"
    # Cut in the middle of a unit: U+FFFD.
    assert list(qzhtml.parse(data[:-1]))[-1].text == "\ufffd"
    # The default reading sees the bytes as they are.
    assert len(list(qzhtml.parse(data, html5=False))) != len(want)


# (page, links): every URL attribute on any start tag, srcset split into its URLs.
LINK_CASES = [
    ('<a href="a.html">x</a href=no>', ["a.html"]),
    ("<img src=i.png srcset='s1.png 1x, s2.png 2x,s3.png' alt=x>",
     ["i.png", "s1.png", "s2.png", "s3.png"]),
    ('<img srcset="  a.png,, b,c.png 100w, d(1,2).png 2x (x,y)">',
     ["a.png", "b,c.png", "d(1,2).png"]),
    ('<video poster=p.jpg src=v.mp4><source src=s.webm><track src=t.vtt></video>',
     ["p.jpg", "v.mp4", "s.webm", "t.vtt"]),
    ('<form action=/f><button formaction=/b></form><blockquote cite=c.html>',
     ["/f", "/b", "c.html"]),
    ('<object data=o.swf></object><embed data=no.swf><body background=bg.png>',
     ["o.swf", "bg.png"]),
    ('<script src=s.js></script><my-widget src=w.js href="#<x>">', ["s.js", "w.js", "#<x>"]),
    ('<a href="?a=1&amp;b=2&copy=3&notit;&#46;&#x80;&#0;&lt">', ["?a=1&b=2&copy=3&notit;.€\ufffd<"]),
    ('<!-- <a href=c> --><a HREF=first href=second>', ["first"]),
]


@pytest.mark.parametrize("page,want", LINK_CASES)
def test_links(page, want):
    data = b"<p>\n" + page.encode()
    assert [v for v, *_ in qzhtml.links(data)] == want
    assert all(o == data.find(b"<", o) and data[o + 1:o + 2] != b"/"
               for _, o, *_ in qzhtml.links(data))


VALUES = ["&amp;", "&amp", "&ampx", "&amp=", "&AMP;", "&copy2", "&notin;", "&notit;", "&not;x",
          "&nota", "&#38;", "&#x26", "&#X26;", "&#;", "&#x;", "&#1114112;", "&#xD800;", "&#150;",
          "&#x81;", "&#0", "&#99999999999999999999;", "&lt;&gt", "&&amp;&", "&ThickSpace;",
          "&fjlig;", "&NotEqualTilde;", "&bogus;", "a&b", "&eacute&eacute;", "&Eacute=",
          "&#x1f600;", "&#65x"]


def test_references_in_values_of_every_encoding_agree():
    """The parser decodes references in a UTF-8 page; the module in pages of other
    encodings, after the value's bytes. Both follow the same rules."""
    tags = "".join(f'<a href="{v}">' for v in VALUES).encode()
    utf8 = qzhtml.links(b"<meta charset=utf-8>" + tags)
    assert len(utf8) == len(VALUES)
    for head in (b"<meta charset=windows-1252>", b"<meta charset=iso-8859-2>",
                 b"<meta charset=shift_jis>"):
        assert [v for v, *_ in qzhtml.links(head + tags)] == [v for v, *_ in utf8], head
    assert [v for v, *_ in utf8][:4] == ["&", "&", "&ampx", "&amp="]


@pytest.mark.parametrize("page,want", [
    (b"<a href='caf\xc3\xa9 &eacute;'>", "café é"),  # well-formed UTF-8
    (b"<a href='caf\xe9 &eacute;'>", "café é"),  # not: Windows-1252
    (b"<a href='\x80 &euro;'>\xc3\xa9", "€ €"),  # one byte outside UTF-8 is enough
    (b"<meta charset=iso-8859-2><a href='\xb1 &eacute;'>", "ą é"),
    (b'<meta http-equiv=content-type content="text/html; charset=koi8-r"><a href="\xc1">', "а"),
    (b"<meta charset=utf-8><a href='caf\xe9'>", "caf\ufffd"),  # declared: U+FFFD
    (b"\xef\xbb\xbf<a href='\xc3\xa9'>", "é"),
    (b"<meta charset=x-no-such><a href='\xe9'>", "é"),  # unknown labels pass
])
def test_links_decode_in_the_pages_encoding(page, want):
    assert [v for v, *_ in qzhtml.links(page)] == [want]
    assert [o for _, o, *_ in qzhtml.links(page)] == [page.find(b"<a ")]  # the input's offsets


@pytest.mark.parametrize("page,kwargs,want", [
    (b"<p>caf\xc3\xa9 &eacute;&nbsp;&copy;</p>", {}, "café é\xa0©\n"),
    (b"<p>caf\xe9 &eacute;&euro;", {}, "café é€\n"),
    (b"<meta charset=iso-8859-2><p>\xb1&amp;", {}, "ą&\n"),
    (b"\xef\xbb\xbf<title>t</title>x", {}, "t\nx\n"),
    (b"<p>caf\xe9 &eacute;", {"encoding": "latin1"}, "café é\n"),
    (b"<meta charset=utf-8><p>\xe9", {"encoding": "koi8-r"}, "\u0418\n"),  # over the meta
    (b"\xef\xbb\xbf<p>\xc3\xa9", {"encoding": "koi8-r"}, "\xe9\n"),  # under the mark
    (b"<p>caf\xe9 &eacute;", {"encoding": "utf-8", "errors": "replace"}, "caf\ufffd é\n"),
    (b"<p>caf\xe9 &eacute;", {"encoding": "utf-8", "errors": "surrogateescape"},
     "caf\udce9 é\n"),
    (b"<p>caf\xe9", {"encoding": "ascii"}, "café\n"),  # "ascii" names windows-1252
    ("<p>caf&eacute;\udc80", {}, "café\ufffd\n"),  # a str: taken as it is
    (b"\xef\xbb\xbf<p>x", {"encoding": "utf-8"}, "x\n"),
    ("<p>é&eacute;".encode("utf-16"), {"encoding": "utf-16"}, "éé\n"),
])
def test_text_is_str_in_the_pages_encoding(page, kwargs, want):
    assert qzhtml.text(page, **kwargs) == want


def test_text_of_a_bad_page_in_a_named_encoding_raises():
    with pytest.raises(UnicodeDecodeError):
        qzhtml.text(b"<p>caf\xe9", encoding="utf-8")
    with pytest.raises(LookupError, match="unknown encoding label 'no-such-codec'"):
        qzhtml.text(b"<p>x", encoding="no-such-codec")


def test_every_named_reference_in_text_and_values():
    from html.entities import html5
    names = sorted(n for n in html5 if n.endswith(";"))
    page = "".join(f"<p>[&{n}]<a href='&{n}'>" for n in names).encode()
    # Decoded, a reference is text: "&NewLine;" is a line end of its own, not a space.
    assert qzhtml.text(page) == "".join(f"[{html5[n]}]\n" for n in names)
    assert [v for v, *_ in qzhtml.links(page)] == [html5[n] for n in names]


@pytest.mark.parametrize("page,kwargs,want", [
    (b"\xef\xbb\xbf<meta charset=koi8-r>", {"encoding": "latin1"}, ("UTF-8", "bom")),
    (b"\xff\xfe<\x00", {}, ("UTF-16LE", "bom")),
    (b"<meta charset=koi8-r>", {"encoding": "sjis"}, ("Shift_JIS", "transport")),
    (b"<meta charset=no-such>", {}, ("UTF-8", "utf-8")),  # unknown labels pass
    (b'<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">', {},
     ("Shift_JIS", "meta")),
    (b"<p>caf\xc3\xa9", {}, ("UTF-8", "utf-8")),
    (b"<p>caf\xe9", {}, ("windows-1252", "default")),
    ("<meta charset=koi8-r>", {}, ("UTF-8", "str")),
])
def test_sniff_names_the_encoding_and_its_source(page, kwargs, want):
    assert qzhtml.sniff(page, **kwargs) == want
    assert isinstance(qzhtml.sniff(page, **kwargs), qzhtml.Sniffed)


def test_a_str_is_parsed_as_it_is_with_offsets_in_code_points():
    page = '<meta charset=koi8-r><p title="é😀">a&eacute;😀<a href="x">€</a>'
    got = list(qzhtml.parse(page))
    assert all(page[e.start:e.end].startswith(e.text[:1]) for e in got if e.kind == "tag")
    assert [link[:2] for link in qzhtml.links(page)] == [("x", page.index("<a "))]
    assert qzhtml.text(page) == "aé😀€\n"
    # The same page as bytes in another encoding gives the same strs.
    data = page.replace("koi8-r", "utf-8").encode()
    assert [e[:2] + e[4:] for e in qzhtml.parse(data)][1:] == [e[:2] + e[4:] for e in got][1:]


# (base_url, page's base, URL): resolved as urllib.parse.urljoin resolves them.
BASE = "http://a/b/c/d;p?q"
RESOLVED = ["g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
            "g;x?y#s", "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
            "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g",
            "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x",
            "g#s/./x", "g#s/../x", "mailto:a@b", "javascript:void(0)", "data:,x", "//h/p/../q"]


@pytest.mark.parametrize("url", RESOLVED)
def test_links_resolve_as_urljoin(url):
    from urllib.parse import urljoin
    page = f'<a href="{url}">'.encode()
    want = url if ":" in url.split("/")[0] else urljoin(BASE, url)
    if url == "//h/p/../q":
        want = "http://h/q"  # dot segments go here too, as browsers do; urljoin keeps them
    assert [link.url for link in qzhtml.links(page, base_url=BASE)] == [want]
    # The page's own base, resolved against base_url, wins over it.
    page = b'<base href="/b/c/d;p?q"><a href="x">' + page
    assert [link[2:4] for link in qzhtml.links(page, base_url="http://a/z")] == [
        ("base", "href"), ("a", "href"), ("a", "href")]
    assert [link.url for link in qzhtml.links(page, base_url="http://a/z")] == [
        "http://a/b/c/d;p?q", "http://a/b/c/x", want]


def test_links_before_the_base_resolve_against_it():
    page = b'<a href=x rel="next prev"><BASE HREF="http://h/d/"><img src="../y">'
    assert [(url, tag, rel) for url, _, tag, _, rel in qzhtml.links(page, base_url="")] == [
        ("http://h/d/x", "a", "next prev"), ("http://h/d/", "base", None), ("http://h/y", "img", None)]
    assert [url for url, *_ in qzhtml.links(page)] == ["x", "http://h/d/", "../y"]  # as written


@pytest.mark.parametrize("page,want", [
    ('<meta http-equiv="REFRESH" content="0;URL=\'/n?a=1\'">', ["/n?a=1"]),
    ('<meta http-equiv=refresh content="3, url = /n ">', ["/n"]),
    ("<meta http-equiv=refresh content=5><meta content='1; url=x'>", []),
    ("<p style='a:URL(\"q.png\");b:url(r.png )'>", ["q.png", "r.png"]),
    ("<style>@import url( 'i.css' ); /* url(c) */ p{c:'url(s)'}</style>", ["i.css"]),
    ("<style>@IMPORT 'u.css'; p{c:rgb(1,2,3)}</style><p style='url(v.png)'><p style='b:myurl(w)'>",
     ["u.css", "v.png"]),
    ("<object archive='a.jar  b.jar'></object><applet archive='c.jar d.jar'>",
     ["a.jar", "b.jar", "c.jar d.jar"]),
    ("<param valuetype=REF value=v.dat><param value=no>", ["v.dat"]),
    ("<svg><a href=h xlink:href=x></a><use href=#u /></svg>", ["h", "x", "#u"]),
])
def test_links_of_every_source(page, want):
    assert [link.url for link in qzhtml.links(page.encode())] == want
