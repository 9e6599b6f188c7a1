"""What the module's tests share: the fixtures, the C++ library's view of them (element_dump)
and the same view of the module's elements."""
import glob
import os
import subprocess

import pytest

SOURCE_DIR = os.environ.get("QZHTML_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
FIXTURES = sorted(glob.glob(os.path.join(SOURCE_DIR, "tests", "data", "*.htm*"))
                  + glob.glob(os.path.join(SOURCE_DIR, "tests", "tintcat", "data", "*.htm*"))
                  + glob.glob(os.path.join(SOURCE_DIR, "examples", "data", "*.htm*")))
MIXED = os.path.join(SOURCE_DIR, "tests", "data", "reporter_mixed.htm")
MENU = os.path.join(SOURCE_DIR, "examples", "data", "menu.html")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def _hex(data):
    return data.hex() or "-"


def dump_line(e):
    """An element as element_dump writes it."""
    parts = [e.kind, str(e.start), str(e.end), _hex(e.text)]
    if e.tag_id is not None:
        parts += [str(e.tag_id), e.name, "1" if e.end_tag else "0", str(len(e.attributes))]
        for name, value in e.attributes:
            parts += [name, _hex(value)]
    return " ".join(parts)


@pytest.fixture(scope="session")
def library_dump():
    """library_dump(path, flags, entities): the lines of what the C++ library reports."""
    exe = os.environ.get("QZHTML_ELEMENT_DUMP")
    if not exe:
        pytest.skip("QZHTML_ELEMENT_DUMP is not set (ctest sets it)")

    def run(path, flags, entities):
        out = subprocess.run([exe, str(flags), "1" if entities else "0", path],
                             check=True, capture_output=True).stdout
        return out.decode("ascii").splitlines()
    return run
