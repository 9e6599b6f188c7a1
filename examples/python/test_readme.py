"""The README's Python example, run from the README itself: it must print what the README
shows after it."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("qzhtml")

ROOT = Path(__file__).resolve().parents[2]


def test_example_prints_what_the_readme_shows():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    found = re.search(r"^## Python\n.*?```python\n(.*?)```\n\n```text\n(.*?)```", readme,
                      re.S | re.M)
    assert found, "the README's Python section has lost its example or its output"
    code, shown = found.groups()
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == shown
