#!/usr/bin/env python3
"""Checks tintcat's output from outside, for any input, through the binary and its options.

fuzz_tintcat.py TINTCAT PATH...                 every file under PATH, under a spread of options
fuzz_tintcat.py TINTCAT PATH... --seconds N     mutates those files for N seconds instead
                [--seed S] [--dict FILE] [--save DIR]

What must hold for every input, every option set:
  - exit status 0, within a time limit; standard error empty but for the note on a zero
    byte, which names the offset of the first zero byte;
  - standard output is well-formed UTF-8;
  - listing: no control character but tab and line feed (C0, DEL, C1 and the
    bidirectional controls alike) once the
    colour sequences are taken out, and the coloured listing less those sequences is the
    plain one;
  - jsonl: every line a JSON object of the documented shape, no raw control character.
A failing input is saved (--save, default the current directory) and the run stops with 1.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20
KINDS = {"asp", "comment", "dtd", "php", "script", "ssi", "style", "tag", "text"}
TAG_KINDS = {"tag", "script", "style"}
# Exactly the sequences tintcat writes: reset, bold/italic, and a foreground of the
# terminal's 16 colours, the 256-colour table or 24 bits.
SGR = re.compile(rb"\x1b\[(?:0|1|3|(?:[13];)?(?:[39][0-7]|38;5;\d{1,3}|38;2;\d{1,3};\d{1,3};\d{1,3}))m")
NOTE = re.compile(rb"tintcat: (.*): note: a zero byte at offset (\d+) \(line \d+, column \d+\) ends the input; "
                  rb"the rest is not listed( \(is it UTF-16\?\))?\n")
ENCODING_NOTE = re.compile(rb"tintcat: [^\n]*: note: [^\n]*, listed as UTF-8; offsets count UTF-8 bytes\n")
# Control characters a listing must not pass through raw: C0 but tab and line feed, DEL, C1.
LISTING_BAD = re.compile("[\x00-\x08\x0b-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")
JSON_BAD = re.compile("[\x00-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")

ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
           UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1", NO_COLOR="")


class Failure(Exception):
    pass


def run(tintcat, args, data, via_file):
    """Runs tintcat on data, through a file or standard input; returns (stdout, stderr, name).
    A file that may be a WARC file goes through a pipe, which tintcat reads as HTML: its
    records' listings, notes and faults have checks of their own (tests/tintcat)."""
    if data.startswith((b"\x1f\x8b", b"WARC/")):
        via_file = False
    if via_file:
        with tempfile.NamedTemporaryFile(prefix="tintcat-fuzz-", suffix=".html") as f:
            f.write(data)
            f.flush()
            p = subprocess.run([tintcat, *args, f.name], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=TIMEOUT, env=ENV)
            name = f.name.encode()
    else:
        p = subprocess.run([tintcat, *args], input=data, capture_output=True, timeout=TIMEOUT,
                           env=ENV)
        name = b"standard input"
    if p.returncode != 0:
        raise Failure("exit status %d\n%s" % (p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout, p.stderr, name


def check_stderr(stderr, name, data, html5=False):
    # The HTML5 reading says so when it lists a page decoded to UTF-8, and reads a zero byte
    # as U+FFFD instead of stopping there.
    if html5:
        stderr = ENCODING_NOTE.sub(b"", stderr)
        if stderr:
            raise Failure("unexpected standard error: %r" % stderr[:2000])
        return
    zero = data.find(b"\0")
    if zero < 0:
        if stderr:
            raise Failure("unexpected standard error: %r" % stderr[:2000])
        return
    m = NOTE.fullmatch(stderr)
    if not m or m.group(1) != name or int(m.group(2)) != zero or bool(m.group(3)) != (zero < 4):
        raise Failure("zero byte at %d, but standard error is %r" % (zero, stderr[:2000]))


def decode(out):
    try:
        return out.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Failure("output is not UTF-8: %s" % e)


def check_listing(plain, colored):
    text = decode(plain)
    if text and (not text.startswith("|") or not text.endswith("|\n")):
        raise Failure("listing not framed: %r ... %r" % (text[:40], text[-40:]))
    m = LISTING_BAD.search(text)
    if m:
        raise Failure("raw control character %r in listing at %d" % (m.group(), m.start()))
    stripped = SGR.sub(b"", colored)
    if stripped != plain:
        raise Failure("coloured listing less its colour sequences differs from the plain one")


def check_jsonl(out):
    text = decode(out)
    if text and not text.endswith("\n"):
        raise Failure("JSON lines output does not end with a line feed")
    for n, line in enumerate(text.split("\n")[:-1], 1):
        m = JSON_BAD.search(line)
        if m:
            raise Failure("raw control character %r in JSON line %d" % (m.group(), n))
        try:
            obj = json.loads(line)
        except ValueError as e:
            raise Failure("JSON line %d does not parse: %s: %r" % (n, e, line[:200]))
        ok = isinstance(obj, dict) and obj.get("kind") in KINDS
        if ok and obj["kind"] in TAG_KINDS:
            ok = (isinstance(obj.get("id"), int) and isinstance(obj.get("tag"), str)
                  and isinstance(obj.get("attributes"), list)
                  and all(isinstance(a, list) and len(a) == 2 and all(isinstance(s, str) for s in a)
                          for a in obj["attributes"]))
        if ok and obj["kind"] != "tag":
            ok = isinstance(obj.get("text"), str)
        if ok and "start" in obj:
            ok = all(isinstance(obj.get(k), int) for k in ("end", "line", "column")) and \
                0 <= obj["start"] < obj["end"] and obj["line"] >= 1 and obj["column"] >= 1
        if not ok:
            raise Failure("JSON line %d has the wrong shape: %r" % (n, line[:200]))


def check(tintcat, data, opts, via_file):
    """One input under one option set (the listing both plain and coloured)."""
    html5 = "--html5" in opts
    if "--format=jsonl" in opts:
        out, err, name = run(tintcat, opts, data, via_file)
        check_stderr(err, name, data, html5)
        check_jsonl(out)
    else:
        plain, err, name = run(tintcat, opts + ["--color=never"], data, via_file)
        check_stderr(err, name, data, html5)
        colored, err, name = run(tintcat, opts + ["--color=always"], data, via_file)
        check_stderr(err, name, data, html5)
        check_listing(plain, colored)


# Replay: each file under the first from a file, and under one of the others in turn from a
# pipe.
REPLAY_OPTIONS = [
    [],
    ["--encoding=windows-1252", "--no-entities"],
    ["--format=jsonl"],
    ["--format=jsonl", "--encoding=windows-1252", "--flags=1023", "--positions"],
    ["--format=jsonl", "--only=tags,scripts,styles", "--filter-tags"],
    ["--html5"],
    ["--html5", "--format=jsonl", "--positions"],
]


def random_options(rng):
    opts = []
    if rng.random() < 0.5:
        opts.append("--format=jsonl")
    opts.append(rng.choice(["--encoding=auto", "--encoding=windows-1252"]))
    if rng.random() < 0.3:
        opts.append("--no-entities")
    if rng.random() < 0.3:
        opts.append("--html5")
    r = rng.random()
    if r < 0.3:
        opts.append("--flags=%d" % rng.randrange(1024))
    elif r < 0.4:
        opts.append("--php")
    return opts


INTERESTING = b"\0\t\n\r\x1b\x7f\x80\x81\x8d\x9f\xa0\xc2\xc3\xe2\xed\xef\xf0\xf4\xff<>/\"'=&#;!-?% "


def mutate(rng, seeds, tokens):
    data = bytearray(rng.choice(seeds))
    for _ in range(rng.randint(1, 8)):
        op = rng.randrange(7)
        pos = rng.randint(0, len(data))
        if op == 0 and data:
            data[min(pos, len(data) - 1)] = rng.randrange(256)
        elif op == 1:
            data[pos:pos] = bytes([rng.choice(INTERESTING)])
        elif op == 2 and tokens:
            data[pos:pos] = rng.choice(tokens)
        elif op == 3 and data:
            data[pos:pos + rng.randint(1, 16)] = b""
        elif op == 4 and data:
            start = rng.randrange(len(data))
            data[pos:pos] = data[start:start + rng.randint(1, 64)]
        elif op == 5:
            other = rng.choice(seeds)
            cut = rng.randint(0, len(other))
            data = data[:pos] + other[cut:]
        elif op == 6:
            data[pos:pos] = bytes(rng.randrange(0x80, 0x100) for _ in range(rng.randint(1, 4)))
    # Now and then past the 64 KiB read and write buffers, to cross their edges.
    if data and rng.random() < 0.02:
        data = (bytes(data) * (70000 // len(data) + 1))[:rng.randint(65000, 140000)]
    return bytes(data)


def read_dict(path):
    tokens = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith('"') and line.endswith('"'):
                tokens.append(line[1:-1].encode("latin-1").decode("unicode_escape").encode("latin-1"))
    return tokens


def corpus_files(paths):
    files = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                files.extend(os.path.join(root, n) for n in sorted(names))
        else:
            files.append(path)
    return files


def save(data, opts, directory, error):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "tintcat-failure-%d.html" % int(time.time() * 1000))
    with open(path, "wb") as f:
        f.write(data)
    print("FAILED: %s\n  options: %s\n  input saved as %s" % (error, " ".join(opts), path))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tintcat")
    ap.add_argument("paths", nargs="+")
    ap.add_argument("--seconds", type=float)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--dict", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "html.dict"))
    ap.add_argument("--save", default=".")
    a = ap.parse_args()

    files = corpus_files(a.paths)
    if not files:
        print("no input files")
        return 1
    seeds = []
    for path in files:
        with open(path, "rb") as f:
            seeds.append(f.read())

    if a.seconds is None:
        # Each input under the defaults from a file, and under one more option set, in turn,
        # from standard input: every set meets a share of the corpus, and the replay stays a
        # few hundred processes, which the sanitizers' start-up makes the main cost (the
        # mutating run below tries the sets on every kind of input).
        jobs = [(path, data, opts, via_file)
                for i, (path, data) in enumerate(zip(files, seeds))
                for opts, via_file in (([], True),
                                       (REPLAY_OPTIONS[1 + i % (len(REPLAY_OPTIONS) - 1)], False))]

        def replay(job):
            path, data, opts, via_file = job
            try:
                check(a.tintcat, data, opts, via_file)
            except (Failure, subprocess.TimeoutExpired) as e:
                return "FAILED: %s\n  file: %s\n  options: %s" % (e, path, " ".join(opts))
            return None

        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            failed = [f for f in pool.map(replay, jobs) if f]
        if failed:
            print(failed[0])
            return 1
        print("checked %d inputs under %d option sets" % (len(files), len(REPLAY_OPTIONS)))
        return 0

    seed = a.seed if a.seed is not None else random.randrange(1 << 32)
    rng = random.Random(seed)
    tokens = read_dict(a.dict)
    end = time.monotonic() + a.seconds
    runs = 0
    while time.monotonic() < end:
        data = mutate(rng, seeds, tokens)
        opts = random_options(rng)
        try:
            check(a.tintcat, data, opts, rng.random() < 0.5)
        except (Failure, subprocess.TimeoutExpired) as e:
            save(data, opts, a.save, e)
            print("seed %d, after %d inputs" % (seed, runs))
            return 1
        runs += 1
    print("seed %d: %d inputs in %.0f s, no failure" % (seed, runs, a.seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
