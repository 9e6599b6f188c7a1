"""The README's Python examples, run from the README itself: each must print what the README
shows after it."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("qzhtml")

ROOT = Path(__file__).resolve().parents[2]


README = (ROOT / "README.md").read_text(encoding="utf-8")


@pytest.mark.parametrize("section", ["Two readings", "Python"])
def test_example_prints_what_the_readme_shows(section):
    found = re.search(r"^## " + section + r"\b[^\n]*\n(?:(?!^## ).)*?```python\n(.*?)```\n\n"
                      r"```text\n(.*?)```", README, re.S | re.M)
    assert found, f"the README's {section} section has lost its Python example or its output"
    code, shown = found.groups()
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == shown
