#!/usr/bin/env python3
"""End-to-end cases for the tintcat binary: exact stdout, stderr and exit status.

run_cases.py --list            names of the cases, one a line
run_cases.py TINTCAT NAME...   runs the named cases (all when none is named)

Cases run in the data directory next to this file, so file names in messages are short.
"""
import gzip
import json
import os
import pty
import re
import resource
import subprocess
import sys
import shutil
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

USAGE = b"Usage: tintcat [OPTION]... [FILE]...\nTry 'tintcat --help' for more information.\n"


def sgr(code, style=""):
    return b"\x1b[" + style.encode() + code.encode() + b"m"


def rgb(r, g, b):
    return "38;2;%d;%d;%d" % (r, g, b)


RESET = b"\x1b[0m"
# The terminal's own colours: the theme when nothing tells the background (the harness
# clears COLORFGBG, COLORTERM, TINTCAT_THEME and TERM for every case).
RED, GREEN, FUCHSIA = sgr("91"), sgr("32"), sgr("95")
NAVY, MAROON, OLIVE, GRAY = sgr("34"), sgr("31"), sgr("33"), sgr("90")
NAVY_ITALIC, MAROON_BOLD = sgr("34", "3;"), sgr("31", "1;")
# The tag's red in the dark and light themes, as 24-bit and 256-colour codes.
DARK_RED, DARK_RED_256 = sgr(rgb(255, 95, 95)), sgr("38;5;203")
LIGHT_RED, LIGHT_RED_256 = sgr(rgb(215, 0, 0)), sgr("38;5;160")


def colored(color, text):
    return color + b"|" + text + b"|" + RESET + b"\n"


def plain(*texts):
    return b"".join(b"|" + t + b"|\n" for t in texts)


PART_LISTING = plain(b"<P>", b"Hi", b"</P>", b" ", b"<SCRIPT>", b"a<b", b" ", b"<STYLE>", b"p{}",
                     b" ", b" c ", b" ", b"DOCTYPE html", b" ", b" x ", b" ",
                     b"include file='a' ", b" ", b" a & b ", b"</P>", b" ", b"<P>", b" ", b" ")

BLOCK = 256 * 1024

KINDS_JSONL = b"".join(line + b"\n" for line in [
    b'{"kind":"dtd","text":"DOCTYPE html"}',
    b'{"kind":"tag","id":65,"tag":"<P class=\\"x\\">","attributes":[["class","x"]]}',
    b'{"kind":"text","text":"a & b"}',
    b'{"kind":"tag","id":-65,"tag":"</P>","attributes":[]}',
    b'{"kind":"script","id":71,"tag":"<SCRIPT>","attributes":[],"text":"a<b"}',
    b'{"kind":"comment","text":"c"}',
    b'{"kind":"asp","text":" a "}',
    b'{"kind":"php","text":" p "}',
    b'{"kind":"ssi","text":"echo var=\\"x\\" "}',
    b'{"kind":"style","id":77,"tag":"<STYLE type=\\"text/css\\">","attributes":[["type","text/css"]],"text":"s{}"}',
    b'{"kind":"tag","id":1,"tag":"<A href=\\"q\\"uote\\" title>","attributes":[["href","q\\"uote"],["title",""]]}',
    b'{"kind":"text","text":" tab\\\\ \\"q\\""}',
    b'{"kind":"tag","id":-1,"tag":"</A>","attributes":[]}',
    b'{"kind":"text","text":"x"}',
])


UTF16_NOTE = b"tintcat: %s: note: UTF-16%s (byte order mark), listed as UTF-8; offsets count UTF-8 bytes\n"

# A page in Shift_JIS whose meta stands after 5 KB of comments and a script that writes one.
SJIS_PAGE = ("<html><head>" + "<!-- a comment in the head -->" * 180 +
             "<script>document.write('<meta charset=euc-kr>')</script>" +
             "<meta charset=shift_jis><title>日本語</title></head><body><p>ｶﾅ漢字 &amp; &eacute; ①</p></body></html>"
             ).encode("cp932")

GB_HEAD = "<head>" + "<!-- x -->" * 600 + "<meta charset=gb18030></head><p>"
GB_TEXT = "x" * (BLOCK - len(GB_HEAD) - 2) + "\U00020000中文"
GB_PAGE = (GB_HEAD + GB_TEXT).encode("gb18030")

HTML5_PAGE = (b'<my-widget data-src="a&amp;b.png" aria-label="L&eacute;" title="a>b" data-\x1bx=1>'
              b'&copy; &#x1F600;&notit;</my-widget><x\x1b"y><p>')


def warc_record(uri, body, content_type=b"text/html", status=b"200 OK"):
    """A WARC/1.1 response record of an HTTP response with body."""
    http = (b"HTTP/1.1 " + status + b"\r\nContent-Type: " + content_type +
            b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    return (b"WARC/1.1\r\nWARC-Type: response\r\nWARC-Target-URI: " + uri +
            b"\r\nWARC-Date: 2026-01-01T00:00:00Z\r\nContent-Type: application/http; msgtype=response"
            b"\r\nContent-Length: %d\r\n\r\n" % len(http) + http + b"\r\n\r\n")


def warc_gz(records):
    """One gzip member per record, as crawlers write them, and each member's offset."""
    members = [gzip.compress(r, mtime=0) for r in records]
    return members, [sum(len(m) for m in members[:i]) for i in range(len(members))]


WARC_RECORDS = [warc_record(b"http://a.example/", b"<p>one</p>"),
                warc_record(b"http://a.example/i.png", b"\x89PNG\r\n\x1a\n", b"image/png"),
                warc_record(b"http://b.example/x", b"<title>two</title>\n<b>x</b>", b"text/html", b"404 Not Found")]
WARC_MEMBERS, WARC_AT = warc_gz(WARC_RECORDS)
WARC_GZ, WARC_PLAIN = b"".join(WARC_MEMBERS), b"".join(WARC_RECORDS)
WARC_PLAIN_AT = [0, len(WARC_RECORDS[0]), len(WARC_RECORDS[0]) + len(WARC_RECORDS[1])]
# The middle member's deflate data spoilt, its gzip header kept.
WARC_CORRUPT = WARC_MEMBERS[0] + WARC_MEMBERS[1][:12] + bytes(
    b ^ 0x55 for b in WARC_MEMBERS[1][12:-10]) + WARC_MEMBERS[1][-10:] + WARC_MEMBERS[2]


def warc_listing(at):
    return (b"== http://a.example/ (record at offset %d, status 200)\n" % at[0] + plain(b"<P>", b"one", b"</P>") +
            b"== http://b.example/x (record at offset %d, status 404)\n" % at[2] +
            plain(b"<TITLE>", b"two", b"</TITLE>", b" ", b"<B>", b"x", b"</B>"))


def warc_note(name, pages, records):
    return b"tintcat: %s: note: HTML records: %d of %d\n" % (name, pages, records)


# Shift_JIS with its charset only in the HTTP header: no meta element names it.
SJIS_WARC = gzip.compress(warc_record(b"http://j.example/", "<title>日本語</title><p>ｶﾅ漢字</p>".encode("cp932"),
                                      b"text/html; charset=Shift_JIS"), mtime=0)


def case(args, stdout=b"", stderr=b"", status=0, stdin=None, env=None, tty=None, check=None, merge=False,
         stdout_path=None, stdin_file=None, limit=None, files=None):
    """stdin: bytes, a function that makes them, or a path to open as the child's standard input.
    stdin_file: bytes the child reads from a regular file as its standard input.
    tty: "stdout" or "stdin" to give the child a terminal there.
    merge: standard error goes into stdout, to check the order of the two.
    stdout_path: a file the child's standard output is opened on instead of a pipe.
    stderr: bytes, or a compiled regular expression it must match whole.
    check: a function of (stdout, stderr, status) returning an error text or None.
    limit: the child's address space in bytes (the case is skipped under the sanitizers,
    which need more).
    files: {name: bytes} written to a folder of their own, where the case then runs."""
    return dict(args=args, stdout=stdout, stderr=stderr, status=status, stdin=stdin, env=env or {},
                tty=tty, check=check, merge=merge,
                stdout_path=stdout_path, stdin_file=stdin_file, limit=limit, files=files)


CASES = {
    # The listing of every kind with the window's switches, plain and coloured.
    "part-listing": case(["--color=never", "part.html"], PART_LISTING),
    "part-listing-color": case(["--color=always", "part.html"], b"".join([
        colored(RED, b"<P>"), b"|Hi|\n", colored(RED, b"</P>"), b"| |\n",
        colored(GREEN, b"<SCRIPT>"), colored(FUCHSIA, b"a<b"), b"| |\n",
        colored(NAVY, b"<STYLE>"), colored(MAROON, b"p{}"), b"| |\n",
        colored(NAVY_ITALIC, b" c "), b"| |\n", colored(OLIVE, b"DOCTYPE html"), b"| |\n",
        colored(GRAY, b" x "), b"| |\n", colored(MAROON_BOLD, b"include file='a' "), b"| |\n",
        b"| a & b |\n", colored(RED, b"</P>"), b"| |\n", colored(RED, b"<P>"), b"| |\n", b"| |\n"])),
    # Colour is closed before a line break inside an element and opened again after it.
    "color-multiline": case(["--color", "--only=scripts"], stdin=b"<script>a\r\nb\nc</script>",
                            stdout=GREEN + b"|<SCRIPT>|" + RESET + b"\n" + FUCHSIA + b"|a" + RESET + b"\n" +
                            FUCHSIA + b"b" + RESET + b"\n" + FUCHSIA + b"c|" + RESET + b"\n"),
    "color-auto-pipe": case(["part.html"], PART_LISTING),
    "color-auto-terminal": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout",
                                stdout=colored(RED, b"<P>")),
    "no-color-env": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout", env={"NO_COLOR": "1"},
                         stdout=plain(b"<P>")),
    "no-color-env-empty": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout", env={"NO_COLOR": ""},
                               stdout=colored(RED, b"<P>")),
    "no-color-env-always": case(["--color=always", "--only=tags", "-"], stdin=b"<p>",
                                env={"NO_COLOR": "1"}, stdout=colored(RED, b"<P>")),
    # A dumb terminal gets no escape codes unless they are asked for.
    "term-dumb": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout", env={"TERM": "dumb"},
                      stdout=plain(b"<P>")),
    "term-dumb-always": case(["--color=always", "--only=tags", "-"], stdin=b"<p>", env={"TERM": "dumb"},
                             stdout=colored(RED, b"<P>")),
    "term-xterm-terminal": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout", env={"TERM": "xterm"},
                                stdout=colored(RED, b"<P>")),
    # Themes: the option over TINTCAT_THEME over COLORFGBG; 24-bit codes only with COLORTERM.
    **{"theme-" + name: case(["--color=always", "--only=tags"] + args + ["-"], stdin=b"<p>", env=env,
                             stdout=colored(want, b"<P>"))
       for name, args, env, want in [
           ("dark-256", ["--theme=dark"], {}, DARK_RED_256),
           ("dark-truecolor", ["--theme=dark"], {"COLORTERM": "truecolor"}, DARK_RED),
           ("dark-24bit", ["--theme=dark"], {"COLORTERM": "24bit"}, DARK_RED),
           ("dark-other-colorterm", ["--theme=dark"], {"COLORTERM": "yes"}, DARK_RED_256),
           ("light-256", ["--theme=light"], {}, LIGHT_RED_256),
           ("light-truecolor", ["--theme=light"], {"COLORTERM": "truecolor"}, LIGHT_RED),
           ("ansi-truecolor", ["--theme=ansi"], {"COLORTERM": "truecolor"}, RED),
           ("colorfgbg-dark", [], {"COLORFGBG": "15;0"}, DARK_RED_256),
           ("colorfgbg-light", [], {"COLORFGBG": "0;15"}, LIGHT_RED_256),
           ("colorfgbg-three-fields", [], {"COLORFGBG": "0;default;7"}, LIGHT_RED_256),
           ("colorfgbg-unknown", [], {"COLORFGBG": "default;default"}, RED),
           ("env", [], {"TINTCAT_THEME": "light", "COLORFGBG": "15;0"}, LIGHT_RED_256),
           ("env-unknown", [], {"TINTCAT_THEME": "pink", "COLORFGBG": "15;0"}, DARK_RED_256),
           ("option-over-env", ["--theme=ansi"], {"TINTCAT_THEME": "dark"}, RED),
           ("auto-option", ["--theme=dark", "--theme=auto"], {"TINTCAT_THEME": "light"}, LIGHT_RED_256),
       ]},
    "theme-terminal": case(["--only=tags", "-"], stdin=b"<p>", tty="stdout",
                           env={"COLORFGBG": "15;0", "COLORTERM": "truecolor"}, stdout=colored(DARK_RED, b"<P>")),
    "theme-no-color-env": case(["--theme=dark", "--only=tags", "-"], stdin=b"<p>", tty="stdout",
                               env={"NO_COLOR": "1"}, stdout=plain(b"<P>")),
    "bad-theme": case(["--theme=pink"], stderr=b"tintcat: invalid value 'pink' for --theme\n" + USAGE, status=2),

    # JSON lines: every kind, tag numbers signed, attributes in record order, escapes.
    "jsonl-kinds": case(["--format=jsonl", "--php", "kinds.html"], KINDS_JSONL),
    "jsonl-controls": case(["--format=jsonl", "--only=text,comments"], stdin=b"<pre>\x1b[1m\r\n\t\x7f\xc2\x85\x81</pre><!--\x01-->",
                           stdout=b'{"kind":"text","text":"\\u001b[1m\\r\\n\\t\\u007f\\u0085\\u0081"}\n'
                                  b'{"kind":"comment","text":"\\u0001"}\n'),
    # With more than one FILE, each object names its file, standard input as -.
    "jsonl-file-field": case(["--format=jsonl", "--only=text", "cut.html", "-", "--positions"], stdin=b"in",
                             stdout=b'{"kind":"text","file":"cut.html","start":3,"end":4,"line":1,"column":4,"text":"x"}\n'
                                    b'{"kind":"text","file":"-","start":0,"end":2,"line":1,"column":1,"text":"in"}\n'),
    "jsonl-never-colored": case(["--format=jsonl", "--color=always", "--only=tags"], stdin=b"<br>",
                                stdout=b'{"kind":"tag","id":15,"tag":"<BR>","attributes":[]}\n'),

    # Switch options, applied left to right; --flags exactly as the report flag word.
    "no-tags-keeps-scripts": case(["--no-tags", "--color=never", "kinds.html"],
                                  plain(b"DOCTYPE html", b"a & b", b"<SCRIPT>", b"a<b", b"c", b" a ",
                                        b'echo var="x" ', b'<STYLE type="text/css">', b"s{}",
                                        b' tab\\ "q"', b"x")),
    "only-text": case(["--only=text", "kinds.html"], plain(b"a & b", b' tab\\ "q"', b"x")),
    "only-singular-names": case(["--only=tag,dtd", "kinds.html"],
                                plain(b"DOCTYPE html", b'<P class="x">', b"</P>", b'<A href="q"uote" title>', b"</A>")),
    "only-then-switch": case(["--only=dtds", "--text", "--no-dtds", "--php", "kinds.html"],
                             plain(b"a & b", b" p ", b' tab\\ "q"', b"x")),
    "no-entities": case(["--only=text", "--no-entities"], stdin=b"a &amp; &eacute; &#65; b",
                        stdout=plain(b"a &amp; &eacute; &#65; b")),
    # Decoded entities are Windows-1252 bytes; side by side they can happen to spell UTF-8.
    "entities-decoded": case(["--only=text"], stdin=b"&eacute; &copy; &euro;&nbsp;&lt; &eacute;&copy;&euro;",
                             stdout=plain("é © €\u00a0< \u9a40".encode())),
    "entities-windows-1252": case(["--only=text", "--encoding=windows-1252"], stdin=b"&eacute;&copy;&euro;",
                                  stdout=plain("é©€".encode())),
    "flags-zero": case(["--flags=0", "kinds.html"]),
    "flags-scripts-hex": case(["--flags=0x10", "kinds.html"], plain(b"<SCRIPT>", b"a<b")),
    "flags-high-bits-ignored": case(["--flags=4294966280", "kinds.html"], plain(b" p ")),  # 0xFFFFFC08
    "flags-all-filters-tags": case(["--flags=1023", "--only=tags,scripts"], stdin=b"<p><script>s</script></p>",
                                   stdout=plain(b"<SCRIPT>", b"s")),
    "filter-tags": case(["--filter-tags", "--only=tags"], stdin=b"<p>x</p>"),
    "flags-then-option": case(["--flags=512", "--dtds"], stdin=b"<!DOCTYPE x><p>y",
                              stdout=plain(b"DOCTYPE x", b"y")),

    # Display decoding.
    "encoding-auto": case(["bytes.html"], plain('<P title="café">'.encode(),
                                                "café café €€ \\x81 \U0001F600 â‚!".encode(), b"</P>")),
    "encoding-windows-1252": case(["--encoding=windows-1252", "bytes.html"],
                                  plain('<P title="café">'.encode(),
                                        "cafÃ© café €€ \\x81 ðŸ˜€ â‚!".encode(), b"</P>")),

    # Control characters never reach the terminal raw; LF, CR LF and a lone CR are line breaks.
    "controls-listing": case(["--color=never", "controls.html"], plain(
        b"<PRE>", b"esc\\x1b[31mred\\x07bell\\x7fdel\ncr\nline2\nline3\ttab", b"</PRE>", b" ",
        b" \\x1b]0;title\\x07 ", b" ", b'<P title="\\x1b[2J">', "C1: \\x9b \\x85 › \\x81 \\x8d".encode(),
        b"</P>")),
    # Bidirectional controls would reorder what the reader sees: marks in the listing, escapes
    # in JSON, as for other controls.
    "bidi-listing": case(["--only=text"], stdin="<pre>a\u202eb\u2066c\u2069\rd</pre>".encode(),
                         stdout=plain(b"a\\u202eb\\u2066c\\u2069\nd")),
    "bidi-jsonl": case(["--format=jsonl", "--only=text"], stdin="<pre>a\u202eb\u2066c\u2069\rd</pre>".encode(),
                       stdout=b'{"kind":"text","text":"a\\u202eb\\u2066c\\u2069\\rd"}\n'),

    # --html5: custom elements, data-* and aria-* kept with their names, a quoted '>' kept,
    # references decoded to UTF-8 in text and values; a name with ESC and a quote, read from
    # the page, escaped in the listing and in JSON, where "name" gives it in lower case.
    # Without --html5 the same page lists as it always did.
    "html5-listing": case(["--html5", "--color=never"], stdin=HTML5_PAGE, stdout=plain(
        '<MY-WIDGET data-src="a&b.png" aria-label="Lé" title="a>b" data-\\x1bx="1">'.encode(),
        "© \U0001F600¬it;".encode(), b"</MY-WIDGET>", b'<X\\x1b"Y>', b"<P>")),
    "html5-jsonl": case(["--html5", "--format=jsonl", "--only=tags"], stdin=HTML5_PAGE, stdout=b"".join(
        line.encode() + b"\n" for line in [
            '{"kind":"tag","id":0,"name":"my-widget","tag":"<MY-WIDGET data-src=\\"a&b.png\\" aria-label=\\"Lé\\"'
            ' title=\\"a>b\\" data-\\u001bx=\\"1\\">","attributes":[["data-src","a&b.png"],["aria-label","Lé"],'
            '["title","a>b"],["data-\\u001bx","1"]]}',
            '{"kind":"tag","id":0,"name":"my-widget","tag":"</MY-WIDGET>","attributes":[]}',
            '{"kind":"tag","id":0,"name":"x\\u001b\\"y","tag":"<X\\u001b\\"Y>","attributes":[]}',
            '{"kind":"tag","id":65,"name":"p","tag":"<P>","attributes":[]}'])),
    "html5-off": case(["--format=jsonl", "--html5", "--no-html5"], stdin=HTML5_PAGE, stdout=(
        b'{"kind":"text","text":"b\\" data- x=1>\xc2\xa9 &#x1F600;&notit;"}\n'
        b'{"kind":"tag","id":65,"tag":"<P>","attributes":[]}\n')),

    # In the HTML5 reading a page in another encoding is listed in its own characters,
    # brought to UTF-8 with a note, its meta found past 5 KB of head and not in a script;
    # the default reading lists its bytes as ever.
    "html5-shift-jis": case(["--html5", "--only=text", "sjis.html"], stdout=plain("日本語".encode(), "ｶﾅ漢字 & é ①".encode()),
                            stderr=b"tintcat: sjis.html: note: Shift_JIS (meta element), listed as UTF-8;"
                                   b" offsets count UTF-8 bytes\n"),
    "html5-shift-jis-default": case(["--only=text", "--format=jsonl", "sjis.html"], stdout=(
        b'{"kind":"text","text":"\xe2\x80\x9c\xc3\xba\xe2\x80\x93{\xc5\x92\xc3\xaa"}\n'
        b'{"kind":"text","text":"\xc2\xb6\xc5\x8a\xc2\xbf\xc5\xbd\xc5\xa1 & \xc3\xa9 \xe2\x80\xa1@"}\n')),
    # A character of four bytes across the edge of the first block, after a long head.
    "html5-gb18030-block-edge": case(["--html5", "--only=text"], stdin_file=GB_PAGE,
                                     stdout=plain(GB_TEXT.encode()),
                                     stderr=b"tintcat: standard input: note: gb18030 (meta element), listed as UTF-8;"
                                            b" offsets count UTF-8 bytes\n"),
    # References are UTF-8 in the HTML5 reading, so they show as characters with --encoding=cp1252.
    "html5-cp1252-references": case(["--html5", "--encoding=cp1252", "--only=text"],
                                    stdin=b"<p>&eacute;\xe9&#x20AC;", stdout=plain("éé€".encode())),

    # WARC files, known by their content: each HTML record a page after a line with its URI,
    # other records counted in a note; compressed per record or not at all.
    "warc-gz": case(["--color=never", "crawl"], warc_listing(WARC_AT), warc_note(b"crawl", 2, 3),
                    files={"crawl": WARC_GZ}),
    "warc-plain": case(["page.html"], warc_listing(WARC_PLAIN_AT), warc_note(b"page.html", 2, 3),
                       files={"page.html": WARC_PLAIN}),
    "warc-stdin-file": case([], warc_listing(WARC_AT), warc_note(b"standard input", 2, 3), stdin_file=WARC_GZ),
    # A pipe cannot be read again from the start: it is listed as HTML, as it always was.
    "warc-stdin-pipe": case(["--only=tags"], stdin=WARC_PLAIN, stdout=plain(b"<P>", b"</P>", b"<TITLE>",
                                                                            b"</TITLE>", b"<B>", b"</B>")),
    # Gzip that is not a WARC file is read again from its start and listed as ever.
    "gzip-not-warc": case(["page.html.gz"], stderr=b"tintcat: page.html.gz: note: a zero byte at offset 3"
                          b" (line 1, column 4) ends the input; the rest is not listed (is it UTF-16?)\n",
                          stdout=plain(" \u2039 ".encode()), files={"page.html.gz": gzip.compress(b"<p>x", mtime=0)}),
    # JSON: "uri" and "record" after "kind" and "file", and gone for the next file.
    "warc-jsonl": case(["--format=jsonl", "--only=text", "c.warc.gz", "a.html"], stdout=b"".join(
        b'{"kind":"text","file":"%s","uri":"%s","record":%d,"text":"%s"}\n' % f for f in [
            (b"c.warc.gz", b"http://a.example/", WARC_AT[0], b"one"),
            (b"c.warc.gz", b"http://b.example/x", WARC_AT[2], b"two"),
            (b"c.warc.gz", b"http://b.example/x", WARC_AT[2], b" "),
            (b"c.warc.gz", b"http://b.example/x", WARC_AT[2], b"x")]) +
        b'{"kind":"text","file":"a.html","text":"y"}\n',
        stderr=warc_note(b"c.warc.gz", 2, 3), files={"c.warc.gz": WARC_GZ, "a.html": b"y"}),
    # Positions count from each payload's start, lines afresh.
    "warc-positions": case(["--format=jsonl", "--positions", "--only=tags", "c.warc"], stdout=b"".join(
        b'{"kind":"tag","uri":"http://%s","record":%d,"start":%d,"end":%d,"line":%d,"column":%d,'
        b'"id":%d,"tag":"%s","attributes":[]}\n' % f for f in [
            (b"a.example/", 0, 0, 3, 1, 1, 65, b"<P>"), (b"a.example/", 0, 6, 10, 1, 7, -65, b"</P>"),
            (b"b.example/x", WARC_PLAIN_AT[2], 0, 7, 1, 1, 87, b"<TITLE>"),
            (b"b.example/x", WARC_PLAIN_AT[2], 10, 18, 1, 11, -87, b"</TITLE>"),
            (b"b.example/x", WARC_PLAIN_AT[2], 19, 22, 2, 1, 8, b"<B>"),
            (b"b.example/x", WARC_PLAIN_AT[2], 23, 27, 2, 5, -8, b"</B>")]),
        stderr=warc_note(b"c.warc", 2, 3), files={"c.warc": WARC_PLAIN}),
    # A corrupt member is reported with its offset; the next record is still listed.
    "warc-corrupt-member": case(["c.warc.gz"], warc_listing(WARC_AT), status=1, files={"c.warc.gz": WARC_CORRUPT},
                                stderr=re.compile(rb"tintcat: c\.warc\.gz: record at offset %d: corrupt gzip member"
                                                  rb"[^\n]*\n" % WARC_AT[1] + re.escape(warc_note(b"c.warc.gz", 2, 2)))),
    # The HTTP charset is the transport label of the HTML5 reading.
    "warc-shift-jis": case(["--html5", "--only=text", "j.warc.gz"], files={"j.warc.gz": SJIS_WARC},
                           stdout=b"== http://j.example/ (record at offset 0, status 200)\n" +
                           plain("日本語".encode(), "ｶﾅ漢字".encode()),
                           stderr=b"tintcat: j.warc.gz: record at offset 0: note: Shift_JIS (Content-Type charset),"
                                  b" listed as UTF-8; offsets count UTF-8 bytes\n" + warc_note(b"j.warc.gz", 1, 1)),
    "warc-color": case(["--color=always", "--only=text", "c.warc"], files={"c.warc": WARC_RECORDS[0]},
                       stdout=b"\x1b[1m== http://a.example/ (record at offset 0, status 200)" + RESET + b"\n|one|\n",
                       stderr=warc_note(b"c.warc", 1, 1)),

    # Input edges.
    "empty-input": case(["-"], stdin=b""),
    "cut-off-element": case(["cut.html"], plain(b"<P>", b"x", b"</P>", b" cut off")),
    "zero-byte": case(["zero.html"], plain(b"<P>", b"before", b"</P>"),
                      b"tintcat: zero.html: note: a zero byte at offset 13 (line 1, column 14) ends the input; the rest is not listed\n"),
    # The HTML5 reading reads a zero byte as U+FFFD and goes on, in a tag, in text and at
    # a block's edge; so does a U+0000 of UTF-16.
    "html5-zero-byte": case(["--html5", "--only=tags,text", "zero.html"],
                            plain(b"<P>", b"before", b"</P>", "\ufffd".encode(), b"<P>", b"after", b"</P>")),
    "html5-zero-in-tag": case(["--html5", "--only=tags,text"], stdin=b'<a\0b t="x\0">y\0',
                              stdout=plain('<A\ufffdB t="x\ufffd">'.encode(), "y\ufffd".encode())),
    "html5-zero-block-edge": case(["--html5", "--only=text"], stdin_file=b"x" * BLOCK + b"\0y",
                                  stdout=plain(b"x" * BLOCK + "\ufffdy".encode())),
    # UTF-16 with its byte order mark is listed as UTF-8, whose bytes the offsets count;
    # without one, its first zero byte ends it, with a hint.
    "utf16-bom": case(["utf16.html"], plain(b"<P>", b"hi", b"</P>", b" "), UTF16_NOTE % (b"utf16.html", b"LE")),
    "utf16-no-bom": case([], stdin="<p>".encode("utf-16-le"), stderr=(
        b"tintcat: standard input: note: a zero byte at offset 1 (line 1, column 2) ends the input; the rest is not"
        b" listed (is it UTF-16?)\n")),
    # U+0000 is the zero byte, where UTF-8 has it; a regular file's lines are counted as it comes.
    "utf16-zero-char": case(["--only=tags"], stdin_file=b"\xff\xfe" + "\u00e9\r\n<p>\0x".encode("utf-16-le"),
                            stdout=plain(b"<P>"), stderr=UTF16_NOTE % (b"standard input", b"LE") +
                            b"tintcat: standard input: note: a zero byte at offset 7 (line 2, column 4) ends the input;"
                            b" the rest is not listed\n"),
    # A surrogate pair across the edge of a block is one character; a unit cut off by the end,
    # or a surrogate alone, is U+FFFD.
    "utf16-block-edge": case(["--only=text"], stdin_file=b"\xff\xfe" + ("x" * (BLOCK // 2 - 2) + "\U0001F600y").encode("utf-16-le"),
                             stdout=plain(("x" * (BLOCK // 2 - 2) + "\U0001F600y").encode()),
                             stderr=UTF16_NOTE % (b"standard input", b"LE")),
    "utf16-cut-off": case([], stdin=b"\xfe\xff" + "a\ud800b".encode("utf-16-be", "surrogatepass") + b"\x00",
                          stdout=plain("a\ufffdb\ufffd".encode()), stderr=UTF16_NOTE % (b"standard input", b"BE")),
    "zero-byte-stdin": case([], stdin=b"a\0b", stdout=plain(b"a"),
                            stderr=b"tintcat: standard input: note: a zero byte at offset 1 (line 1, column 2) ends the input; the rest is not listed"
                                   b" (is it UTF-16?)\n"),
    # Input is read in blocks of 256 KiB: an element or a zero byte at a block's edge.
    "block-edge-tag": case(["--only=tags,text"], stdin_file=b"x" * (BLOCK - 4) + b'<a href="y">z</a>',
                           stdout=plain(b"x" * (BLOCK - 4), b'<A href="y">', b"z", b"</A>")),
    "block-edge-zero": case(["--only=text"], stdin_file=b"x" * BLOCK + b"\0y", stdout=plain(b"x" * BLOCK),
                            stderr=b"tintcat: standard input: note: a zero byte at offset %d (line 1, column %d) ends"
                                   b" the input; the rest is not listed\n" % (BLOCK, BLOCK + 1)),
    "zero-byte-later-block": case(["--only=text"], stdin_file=b"x" * (BLOCK + 5) + b"\0y\0",
                                  stdout=plain(b"x" * (BLOCK + 5)),
                                  stderr=b"tintcat: standard input: note: a zero byte at offset %d (line 1, column %d)"
                                         b" ends the input; the rest is not listed\n" % (BLOCK + 5, BLOCK + 6)),
    # Each file starts afresh: an open PRE in one does not keep the next one's spacing.
    "files-independent": case(["pre-open.html", "plain.html"], plain(b"<PRE>", b"a   b", b"a b ", b"<P>", b"c", b"</P>")),
    "stdin-dash-between-files": case(["--only=text", "cut.html", "-", "cut.html"], stdin=b"in",
                                     stdout=plain(b"x", b"in", b"x")),
    "stdin-no-file": case(["--only=text"], stdin=b"piped", stdout=plain(b"piped")),
    "double-dash": case(["--only=text", "--", "--no-such"], status=1,
                        stderr=b"tintcat: --no-such: No such file or directory\n"),

    # The zero byte's line and column: a regular file is read again up to it, a pipe is
    # counted as it comes; a CR LF across the edge of a block is one line break either way.
    "zero-line-file": case(["--only=tags"], stdin_file=b"x\r" + b"y" * (BLOCK - 3) + b"\r\nz\0",
                           stderr=b"tintcat: standard input: note: a zero byte at offset %d (line 3, column 2)"
                                  b" ends the input; the rest is not listed\n" % (BLOCK + 2)),
    "zero-line-pipe": case(["--only=tags"], stdin=b"x\r" + b"y" * (BLOCK - 3) + b"\r\nz\0",
                           stderr=b"tintcat: standard input: note: a zero byte at offset %d (line 3, column 2)"
                                  b" ends the input; the rest is not listed\n" % (BLOCK + 2)),

    # Files that cannot be read: one line each, the others still listed, status 1.
    "missing-file": case(["--only=text", "cut.html", "missing.html", "cut.html"], plain(b"x", b"x"),
                         b"tintcat: missing.html: No such file or directory\n", 1),
    "directory": case(["--only=text", ".", "cut.html"], plain(b"x"), b"tintcat: .: Is a directory\n", 1),
    # A file that opens but cannot be read: a process's own memory at offset 0 gives EIO.
    "read-error": case(["--only=text", "cut.html", "/proc/self/mem", "cut.html"], plain(b"x", b"x"),
                       b"tintcat: /proc/self/mem: read error: Input/output error\n", 1),
    # A file the library gives up on (here out of memory, under a limit on the address
    # space) is reported like a read error, after the whole elements listed before it.
    "library-error": case(["--only=text", "cut.html", "-", "cut.html"], status=1, merge=True,
                          stdin=lambda: b"x<p>" + b"a" * (160 << 20), limit=128 << 20,
                          stdout=plain(b"x", b"x") +
                          b"tintcat: standard input: out of memory at offset 4; the rest is not listed\n" + plain(b"x")),
    "directory-stdin": case(["--only=text"], stdin=".", status=1,
                            stderr=b"tintcat: standard input: Is a directory\n"),
    # Output and messages stay in order: the listing so far is written before the message.
    "error-order": case(["--only=text", "cut.html", "missing.html", "cut.html"], status=1, merge=True,
                        stdout=plain(b"x") + b"tintcat: missing.html: No such file or directory\n" + plain(b"x")),

    # A failed write is reported once, whatever was being written.
    "write-error": case(["part.html"], stdout_path="/dev/full", status=1,
                        stderr=b"tintcat: write error: No space left on device\n"),
    "write-error-help": case(["--help"], stdout_path="/dev/full", status=1,
                             stderr=b"tintcat: write error: No space left on device\n"),

    # Positions: LINE:COL before each element's first line, blanks before its others; the
    # JSON objects carry the offsets, which the check holds against the file itself.
    "positions-listing": case(["--positions", "--color=never", "--only=tags,scripts"], stdin=b"<p>\r\n <b>x</b><script>\na\r\n</script>",
                              stdout=b"1:1 |<P>|\n2:2 |<B>|\n2:6 |</B>|\n2:10 |<SCRIPT>|\n     |\n     a\n     |\n"),
    "positions-color": case(["--positions", "--color=always", "--only=tags"], stdin=b"\n\n  <i>",
                            stdout=b"\x1b[2m3:3\x1b[0m " + colored(RED, b"<I>")),
    "positions-zero-line": case(["--only=text"], stdin=b"a\r\nb\rc\nd\0", stdout=plain(b"a b c d"),
                                stderr=b"tintcat: standard input: note: a zero byte at offset 8 (line 4, column 2)"
                                       b" ends the input; the rest is not listed\n"),
    **{"positions-" + name: case(["--positions", "--format=jsonl", name + ".html"], stdout=None,
                                 check=lambda out, err, st, name=name: check_positions(name + ".html", out))
       for name in ["lines-lf", "lines-crlf", "lines-cr", "kinds", "part"]},

    # Usage.
    "help": case(["--help"], stdout=None,
                 check=lambda out, err, st: None if out.startswith(b"Usage: tintcat [OPTION]... [FILE]...\n")
                 and b"--flags=N" in out and b"Exit status" in out else "help text"),
    "bad-option-before-help": case(["--bogus", "-h"], stderr=b"tintcat: unknown option '--bogus'\n" + USAGE, status=2),
    "version": case(["--version"], stdout=re.compile(rb"tintcat \(qzhtml\) \d+\.\d+\.\d+\n")),
    "bad-option": case(["--bogus", "part.html"], stderr=b"tintcat: unknown option '--bogus'\n" + USAGE, status=2),
    "bad-short-option": case(["-x"], stderr=b"tintcat: unknown option '-x'\n" + USAGE, status=2),
    "bad-color": case(["--color=sometimes"], stderr=b"tintcat: invalid value 'sometimes' for --color\n" + USAGE, status=2),
    "bad-encoding": case(["--encoding=utf-16"], stderr=b"tintcat: invalid value 'utf-16' for --encoding\n" + USAGE, status=2),
    "bad-format": case(["--format=xml"], stderr=b"tintcat: invalid value 'xml' for --format\n" + USAGE, status=2),
    "bad-flags": case(["--flags=12x"], stderr=b"tintcat: --flags needs a number from 0 to 4294967295, not '12x'\n" + USAGE, status=2),
    "bad-flags-range": case(["--flags=4294967296"], stderr=b"tintcat: --flags needs a number from 0 to 4294967295, not '4294967296'\n" + USAGE, status=2),
    "bad-only": case(["--only=tags,foo"], stderr=b"tintcat: unknown element kind 'foo' in --only\n" + USAGE, status=2),
    "bad-only-empty": case(["--only="], stderr=b"tintcat: unknown element kind '' in --only\n" + USAGE, status=2),
    "value-on-switch": case(["--php=yes"], stderr=b"tintcat: option '--php' takes no value\n" + USAGE, status=2),
    "missing-value": case(["--format"], stderr=b"tintcat: option '--format' needs a value (--format=...)\n" + USAGE, status=2),
    # Values as the next word and short options grouped, as getopt_long reads them.
    "value-next-word": case(["--format", "jsonl", "--only", "tags", "--flags", "0x3FF", "-"], stdin=b"<br><script>s</script>",
                            stdout=b'{"kind":"script","id":71,"tag":"<SCRIPT>","attributes":[],"text":"s"}\n'),
    "short-options-grouped": case(["-po", "tags", "--color=never"], stdin=b"\n <i>x", stdout=b"2:2 |<I>|\n"),
    "short-option-value-attached": case(["-otext", "cut.html"], plain(b"x")),
    "short-option-missing-value": case(["-po"], stderr=b"tintcat: option '-o' needs a value (-o ...)\n" + USAGE, status=2),
    "terminal-stdin-no-file": case([], tty="stdin", status=2,
                                   stderr=re.compile(rb"Usage: tintcat \[OPTION\]\.\.\. \[FILE\]\.\.\.\n.*--help.*", re.S)),
}


def check_positions(name, out):
    """Every element's line and column are those of its start offset as an editor counts
    them (LF, CR LF and a lone CR end a line), elements follow one another, and each tag
    starts with '<'."""
    with open(os.path.join(DATA, name), "rb") as f:
        data = f.read()
    starts, pos = [0], 0
    for line in data.splitlines(keepends=True):
        pos += len(line)
        starts.append(pos)
    last_end, seen = 0, 0
    for raw in out.splitlines():
        e = json.loads(raw)
        line = max(i for i, s in enumerate(starts) if s <= e["start"] and (i < len(starts) - 1 or s == e["start"]))
        want = (line + 1, e["start"] - starts[line] + 1)
        if (e["line"], e["column"]) != want:
            return "%s at %d: %d:%d, not %d:%d" % (e["kind"], e["start"], e["line"], e["column"], *want)
        if not last_end <= e["start"] < e["end"] <= len(data):
            return "offsets out of order at %r" % raw
        if e["kind"] in ("tag", "script", "style") and data[e["start"]:e["start"] + 1] != b"<":
            return "a tag that does not start with '<' at %d" % e["start"]
        last_end, seen = e["end"], seen + 1
    return None if seen > 10 else "only %d elements" % seen


def run_pipe_closed(tintcat):
    """A reader that goes away early ends the listing quietly, with status 0."""
    big = b"<p class=x>some text &amp; more</p>\n" * 200000
    proc = subprocess.Popen([tintcat, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=DATA)
    import threading
    feeder = threading.Thread(target=lambda: (_write_quietly(proc.stdin, big)))
    feeder.start()
    proc.stdout.read(100)
    proc.stdout.close()
    err = proc.stderr.read()
    status = proc.wait(timeout=60)
    feeder.join()
    if err or status != 0:
        return "closed pipe: status %d, stderr %r" % (status, err)
    return None


SKIP = "skip"


def run_file_names(tintcat):
    """JSON Lines from several files stay valid JSON whatever the files' names, and each
    "file" gives the name's bytes back (bytes outside UTF-8 as lone surrogates)."""
    names = [b"a.html", b'q"b\\s\nl.html', "caf\u00e9.html".encode(), b"\xe9t\xe9.html", b"\xe2\x80\xaert.html"]
    with tempfile.TemporaryDirectory() as folder:
        base = os.fsencode(folder)
        for name in names:
            with open(os.path.join(base, name), "wb") as f:
                f.write(b"x")
        proc = subprocess.run([tintcat, "--format=jsonl"] + [os.path.join(base, n) for n in names],
                              capture_output=True, timeout=60)
    if proc.returncode != 0 or proc.stderr:
        return "status %d, stderr %r" % (proc.returncode, proc.stderr)
    lines = proc.stdout.decode("utf-8").splitlines()  # strict: the output is UTF-8 throughout
    got = [os.fsencode(json.loads(line).get("file", "")) for line in lines]
    want = [os.path.join(base, n) for n in names]
    return None if got == want else "files %r, want %r" % (got, want)


def peak_memory(args, stdin_path):
    """The peak resident size in KiB of tintcat run with args on the file at stdin_path."""
    with open(stdin_path, "rb") as stdin:
        proc = subprocess.Popen(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss, proc.returncode, err


def run_positions_memory(tintcat):
    """--positions keeps about a block of line ends, not every line start: 32 MiB of line
    breaks in one text element take no more memory with positions than without."""
    with tempfile.NamedTemporaryFile(suffix=".html") as f:
        for _ in range(32):  # in parts: the child's peak counts this process's size before exec
            f.write(b"\n" * (1 << 20))
        f.write(b"<p>")
        f.flush()
        plain_kib, s1, e1 = peak_memory([tintcat, "--only=tags"], f.name)
        with_kib, s2, e2 = peak_memory([tintcat, "--only=tags", "--positions"], f.name)
    if s1 or s2 or e1 or e2:
        return "status %d and %d, stderr %r %r" % (s1, s2, e1, e2)
    if with_kib > plain_kib + 16 * 1024:
        return "peak memory %d KiB with --positions, %d KiB without" % (with_kib, plain_kib)
    return None


def run_big_element(tintcat):
    """An element past the parser's limit of 2 GiB ends its file with a line on standard
    error; the next file is listed and the status is 1. Needs 2 GiB of memory, so it runs
    only with QZHTML_BIG_TESTS=1."""
    if not os.environ.get("QZHTML_BIG_TESTS"):
        return SKIP
    import threading
    proc = subprocess.Popen([tintcat, "--only=text,tags", "-", "cut.html"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=DATA)

    def feed():
        chunk = b"a" * (1 << 20)
        try:
            proc.stdin.write(b"x<p>")
            for _ in range(2200):
                proc.stdin.write(chunk)
            proc.stdin.close()
        except BrokenPipeError:
            pass
    feeder = threading.Thread(target=feed)
    feeder.start()
    out = proc.stdout.read()
    status = proc.wait(timeout=600)
    feeder.join()
    want = (b"|x|\n|<P>|\ntintcat: standard input: element larger than 2147483644 bytes at offset 4;"
            b" the rest is not listed\n|<P>|\n|x|\n|</P>|\n")
    if out != want or status != 1:
        return "status %d, output %r" % (status, out[-300:])
    return None


def utf16_page():
    """A page of every kind, lines ended three ways, characters of one to four UTF-8 bytes."""
    with open(os.path.join(DATA, "lines-crlf.html"), "rb") as f:
        page = f.read().decode()
    return page + "<p title='\u00e9\U0001F600'>caf\u00e9\r\u4e2d\n\U0001F600 &eacute;</p><!--\u00e9-->\r"


def run_utf16_as_utf8(tintcat):
    """UTF-16LE and BE with their byte order mark list as the page's UTF-8 does, offsets,
    lines and columns included, in every format and reading; standard error has the note."""
    page = utf16_page()
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for name, data in [("utf8", page.encode()), ("LE", b"\xff\xfe" + page.encode("utf-16-le")),
                           ("BE", b"\xfe\xff" + page.encode("utf-16-be"))]:
            paths[name] = os.path.join(folder, name + ".html")
            with open(paths[name], "wb") as f:
                f.write(data)
        for args in [[], ["--positions"], ["--format=jsonl", "--positions"], ["--html5", "--positions"],
                     ["--html5", "--format=jsonl", "--positions"]]:
            want = subprocess.run([tintcat] + args + [paths["utf8"]], capture_output=True, timeout=60)
            for order in ("LE", "BE"):
                got = subprocess.run([tintcat] + args + [paths[order]], capture_output=True, timeout=60)
                note = UTF16_NOTE % (paths[order].encode(), order.encode())
                if (got.stdout, got.stderr, got.returncode) != (want.stdout, note, 0) or want.stderr:
                    return "%s %s: stdout %s, stderr %r" % (order, args, "same" if got.stdout == want.stdout
                                                              else "differs", got.stderr)
    return None


def run_utf16_pipe_bytewise(tintcat):
    """UTF-16 through a pipe a byte at a time: the mark's first byte alone waits for the
    second, and a block with half a unit gives the reporter nothing rather than its end."""
    page = utf16_page()
    want = subprocess.run([tintcat, "--positions", "-"], input=page.encode(), capture_output=True, timeout=60)
    data = b"\xfe\xff" + page.encode("utf-16-be")
    proc = subprocess.Popen([tintcat, "--positions", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, bufsize=0)
    import threading
    import time

    def feed():
        try:
            for i in range(len(data)):
                proc.stdin.write(data[i:i + 1])
                time.sleep(0.02 if i < 3 else 0.0002)  # the child reads each byte alone, the first ones surely
            proc.stdin.close()
        except BrokenPipeError:  # the child ended early: its output says why
            pass
    feeder = threading.Thread(target=feed)
    feeder.start()
    out, err = proc.stdout.read(), proc.stderr.read()
    status = proc.wait(timeout=60)
    feeder.join()
    note = UTF16_NOTE % (b"standard input", b"BE")
    if (out, err, status) != (want.stdout, note, 0):
        return "status %d, stderr %r, stdout %s" % (status, err, "same" if out == want.stdout else repr(out[-200:]))
    return None


QUESTION = b"\x1b]11;?\x07\x1b[c"
ATTRIBUTES = b"\x1b[?62;22c"


def ask_background(tintcat, background, attributes, typed=b""):
    """Runs tintcat in a terminal of its own, as its controlling terminal, whose answers to
    the background question and the attributes question are background and attributes (each
    None for one that does not answer), followed by typed keys. The answers wait in the
    terminal's input from the start: a terminal that answers only once it sees the question
    would be answering this process, late whenever the machine is busy. Returns what
    tintcat wrote, whether the terminal's settings were back and what it left unread when
    it exited, its standard error and its status."""
    import fcntl
    import select
    import termios
    import time
    master, slave = pty.openpty()
    # No echo of the answers, which come before tintcat turns it off itself.
    settings = termios.tcgetattr(slave)
    settings[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, settings)
    settings = termios.tcgetattr(slave)
    os.write(master, (background or b"") + (attributes or b"") + typed)
    env = {k: v for k, v in os.environ.items()
           if k not in ("NO_COLOR", "COLORFGBG", "COLORTERM", "TINTCAT_THEME")}
    env["TERM"] = "xterm"
    proc = subprocess.Popen([tintcat, "--only=tags", "-"], stdin=subprocess.PIPE, stdout=slave,
                            stderr=subprocess.PIPE, cwd=DATA, env=env, start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(1, termios.TIOCSCTTY, 0))
    proc.stdin.write(b"<p>")
    proc.stdin.close()
    out, deadline = b"", time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            out += os.read(master, 65536)
        elif proc.poll() is not None:
            break
    else:
        proc.kill()
    status = proc.wait()
    err = proc.stderr.read()
    proc.stderr.close()
    restored = termios.tcgetattr(slave) == settings
    # What the shell would read next.
    raw = termios.tcgetattr(slave)
    raw[3] &= ~termios.ICANON
    raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
    termios.tcsetattr(slave, termios.TCSANOW, raw)
    left = os.read(slave, 1024) if select.select([slave], [], [], 0.2)[0] else b""
    os.close(slave)
    os.close(master)
    return out.replace(b"\r\n", b"\n"), restored, left, err, status


def run_theme_asks_terminal(tintcat):
    """With nothing else to go by, tintcat asks its terminal for the background: the dark
    or light theme as the answer says, the terminal's own colours when it gives none, and
    neither a wait past the attributes' answer nor a hang on a terminal that stays silent.
    The terminal's settings come back, and a key typed after the answers stays for the
    shell."""
    problems = []
    for name, background, attributes, typed, want, want_left in [
            ("dark, BEL", b"\x1b]11;rgb:0000/0000/0000\x07", ATTRIBUTES, b"x", DARK_RED_256, b"x"),
            ("light, ST", b"\x1b]11;rgb:fd/f6/e3\x1b\\", ATTRIBUTES, b"y", LIGHT_RED_256, b"y"),
            ("garbage", b"\x1b]11;rgb:zz/zz/zz\x07", ATTRIBUTES, b"", RED, b""),
            ("attributes only", None, ATTRIBUTES, b"", RED, b""),
            ("silent", None, None, b"", RED, b"")]:
        out, restored, left, err, status = ask_background(tintcat, background, attributes, typed)
        want_out = QUESTION + colored(want, b"<P>")
        if (out, restored, left, err, status) != (want_out, True, want_left, b"", 0):
            problems.append("%s: wrote %r (want %r), settings %s, left %r (want %r), stderr %r, "
                            "status %d" % (name, out, want_out, "restored" if restored else "NOT restored",
                                           left, want_left, err, status))
    return "; ".join(problems) or None


SPECIAL = {"theme-asks-terminal": run_theme_asks_terminal, "closed-pipe": run_pipe_closed, "file-names": run_file_names,
           "positions-memory": run_positions_memory, "big-element": run_big_element,
           "utf16-as-utf8": run_utf16_as_utf8, "utf16-pipe-bytewise": run_utf16_pipe_bytewise}


def _write_quietly(pipe, data):
    try:
        pipe.write(data)
        pipe.close()
    except BrokenPipeError:
        pass


def sanitized(tintcat):
    with open(tintcat, "rb") as f:
        return b"__asan_init" in f.read()


def run_case(tintcat, name, c):
    if c["limit"] and sanitized(tintcat):
        return SKIP
    env = dict(os.environ)
    for name in ("NO_COLOR", "COLORFGBG", "COLORTERM", "TINTCAT_THEME", "TERM"):
        env.pop(name, None)
    env.update(c["env"])
    stdin_arg, to_close, stdin_data = subprocess.DEVNULL, [], None
    if callable(c["stdin"]):
        stdin_arg, stdin_data = subprocess.PIPE, c["stdin"]()
    elif isinstance(c["stdin"], bytes):
        stdin_arg, stdin_data = subprocess.PIPE, c["stdin"]
    elif isinstance(c["stdin"], str):
        fd = os.open(os.path.join(DATA, c["stdin"]), os.O_RDONLY)
        stdin_arg = fd
        to_close.append(fd)
    if c["stdin_file"] is not None:
        with tempfile.TemporaryFile() as temp:
            temp.write(c["stdin_file"])
            temp.flush()
            stdin_arg = os.dup(temp.fileno())  # shares the offset: read from the start
            os.lseek(stdin_arg, 0, os.SEEK_SET)
        to_close.append(stdin_arg)
    stdout_arg = subprocess.PIPE
    if c["stdout_path"]:
        stdout_arg = os.open(c["stdout_path"], os.O_WRONLY)
        to_close.append(stdout_arg)
    master = None
    if c["tty"] == "stdin":
        master, slave = pty.openpty()
        stdin_arg = slave
        to_close.append(slave)
    elif c["tty"] == "stdout":
        master, slave = pty.openpty()
        stdout_arg = slave
        to_close.append(slave)
    limit = c["limit"]
    preexec = (lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))) if limit else None
    cwd = DATA
    if c["files"]:
        cwd = tempfile.mkdtemp(prefix="tintcat-case-")
        for file_name, data in c["files"].items():
            with open(os.path.join(cwd, file_name), "wb") as f:
                f.write(data)
    proc = subprocess.Popen([tintcat] + c["args"], stdin=stdin_arg, stdout=stdout_arg,
                            stderr=subprocess.STDOUT if c["merge"] else subprocess.PIPE, cwd=cwd, env=env,
                            preexec_fn=preexec)
    for fd in to_close:
        os.close(fd)
    if c["tty"] == "stdout":
        if stdin_data is not None:
            proc.stdin.write(stdin_data)
            proc.stdin.close()
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO once the child has closed the terminal
                break
            if not chunk:
                break
            out += chunk
        out = out.replace(b"\r\n", b"\n")  # the terminal's own output processing
        err = proc.stderr.read()
        status = proc.wait(timeout=60)
    else:
        out, err = proc.communicate(stdin_data, timeout=60)
        out, err = out or b"", err or b""
        status = proc.returncode
    if master is not None:
        os.close(master)
    if cwd != DATA:
        shutil.rmtree(cwd)

    problems = []
    for what, got, want in (("stdout", out, c["stdout"]), ("stderr", err, c["stderr"])):
        if want is None:
            continue
        ok = want.fullmatch(got) if isinstance(want, re.Pattern) else got == want
        if not ok:
            problems.append("%s:\n  got  %r\n  want %r" % (what, got, want))
    if status != c["status"]:
        problems.append("status: got %d, want %d" % (status, c["status"]))
    if c["check"]:
        p = c["check"](out, err, status)
        if p:
            problems.append(p)
    return problems


def main(argv):
    """Exits with 77, which CTest shows as skipped, when every case it ran was skipped."""
    if argv[1:] == ["--list"]:
        print("\n".join(list(CASES) + list(SPECIAL)))
        return 0
    tintcat = os.path.abspath(argv[1])
    names = argv[2:] or list(CASES) + list(SPECIAL)
    failed = skipped = 0
    for name in names:
        if name in SPECIAL:
            p = SPECIAL[name](tintcat)
            problems = p if p == SKIP else [p] if p else []
        else:
            problems = run_case(tintcat, name, CASES[name])
        if problems == SKIP:
            skipped += 1
            print("skip %s" % name)
        elif problems:
            failed += 1
            print("FAIL %s\n%s" % (name, "\n".join(problems)))
        else:
            print("ok   %s" % name)
    return 1 if failed else 77 if skipped == len(names) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
