"""The README's commands, run as a newcomer runs them. Every code block of README.md is run
here and must print what the ```text block after it shows (when one follows), except the
commands RUN_ELSEWHERE names with what runs them; the Python examples of docs/ are run the
same way. Shell blocks run in a scratch folder that sees the tree's samples/ and examples/,
with the scripts that build before they run standing for their last step, the build being
this test's own (TINTCAT, CXX and the library come from CTest's environment)."""

import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("qzhtml")

ROOT = Path(__file__).resolve().parents[2]

# A fenced block, and the ```text block right after it: what it prints.
BLOCK = re.compile(r"^```(\w+)\n(.*?)^```\n(?:\n```text\n(.*?)^```\n)?", re.S | re.M)

# Commands no test can run from here, and what runs them instead.
RUN_ELSEWHERE = {
    "scripts/test": "CI runs it on a clean clone (.ci/run)",
    "scripts/tintwise": "it opens a window; the window's tests run in scripts/test offscreen",
}

# What scripts/run and scripts/python do once they have built: tintcat on the FILEs given,
# or on the bundled sample (the README gives option values after '='); Python with the
# module on its path.
SHELL_PRELUDE = r"""
scripts/run() {
  local a
  for a in "$@"; do case "$a" in -*) ;; *) "$TINTCAT" "$@"; return ;; esac; done
  "$TINTCAT" "$@" samples/sample.html
}
scripts/python() { "$PYTHON" "$@"; }
"""


def blocks(path, languages=None):
    text = path.read_text(encoding="utf-8")
    found = [(path.name, text[:m.start()].count("\n") + 1, *m.groups())
             for m in BLOCK.finditer(text)]
    # A ```text block that follows no command would show output that nothing checks.
    alone = [line for _, line, lang, *_ in found if lang == "text"]
    assert languages or not alone, f"{path.name}:{alone}: a ```text block after no command"
    return [b for b in found if languages is None or b[2] in languages]


CASES = blocks(ROOT / "README.md") + [
    b for doc in sorted((ROOT / "docs").glob("*.md"))
    for b in blocks(doc, {"python"}) if b[4] is not None]


def run(command, cwd, env=None):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=300,
                          env=env)
    assert done.returncode == 0, f"{command[0]} exited with {done.returncode}:\n{done.stderr}"
    return done.stdout


def needs(*names):
    missing = [n for n in names if not os.environ.get(n)]
    if missing:
        pytest.skip(f"set by CTest: {', '.join(missing)}")


def tiny_corpus(folder):
    """A benchmark corpus of two pages where scripts/corpus --mb 5 puts one: the sample page
    and a page of links, each followed by a newline, listed in the .tsv beside them."""
    pages = [(ROOT / "samples" / "sample.html").read_bytes(),
             b'<p><a href="/a">a</a> <a href="b.html">b</a>']
    folder.mkdir(parents=True)
    (folder / "corpus-5M.html").write_bytes(b"".join(p + b"\n" for p in pages))
    (folder / "corpus-5M.tsv").write_text(
        "package\tversion\tpage\tsize\n"
        + "".join(f"test\t1\tp{n}.html\t{len(p) + 1}\n" for n, p in enumerate(pages)))


def run_shell(code, tmp_path):
    lines = [line for line in code.splitlines()
             if line.split("#")[0].split()[:1] not in ([w] for w in RUN_ELSEWHERE)]
    for name in ("samples", "examples"):
        (tmp_path / name).symlink_to(ROOT / name)
    tiny_corpus(tmp_path / "build" / "bench" / "corpus")
    env = dict(os.environ, PYTHON=sys.executable)
    return run(["bash", "-ec", SHELL_PRELUDE + "\n".join(lines)], tmp_path, env)


def run_cpp(code, tmp_path):
    needs("CXX", "QZHTML_LIBRARY", "QZHTML_CXXFLAGS")
    source, program = tmp_path / "example.cpp", tmp_path / "example"
    source.write_text(code)
    run([os.environ["CXX"], "-std=c++20", *shlex.split(os.environ["QZHTML_CXXFLAGS"]),
         str(source), os.environ["QZHTML_LIBRARY"], "-o", str(program)], tmp_path)
    return run([str(program)], tmp_path)


@pytest.mark.parametrize("doc,line,language,code,shown", CASES,
                         ids=[f"{c[0]}:{c[1]}" for c in CASES])
def test_block_runs_and_prints_what_is_shown(doc, line, language, code, shown, tmp_path):
    if language == "python":
        printed = run([sys.executable, "-c", code], ROOT)
    elif language == "cpp":
        printed = run_cpp(code, tmp_path)
    elif language == "sh":
        if "scripts/run" in code:
            needs("TINTCAT")
        printed = run_shell(code, tmp_path)
    else:
        pytest.fail(f"{doc}:{line}: no way to run a {language} block")
    if shown is not None:
        assert printed == shown
