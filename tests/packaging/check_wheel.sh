#!/usr/bin/env bash
# check_wheel.sh SOURCE_DIR WORK_DIR PYTHON VERSION: the Python wheel, built offline with
# pip from a copy of the files it is made of, carries the stubs, py.typed and its metadata;
# its extension needs nothing but the C and C++ runtimes (wheel_needs.sh); installed into a
# fresh virtual environment, it imports from there and knows its version.
set -euo pipefail
source=$1 work=$2 python=$3 version=$4
rm -rf "$work"
mkdir -p "$work/src"
(cd "$source" && cp -r --parents pyproject.toml setup.py CMakeLists.txt cmake \
  python/CMakeLists.txt lib python/qzhtml python/src "$work/src")
"$python" -m pip wheel -q --no-build-isolation --no-deps --no-index -w "$work/dist" "$work/src"
wheel=("$work"/dist/qzhtml-"$version"-*.whl)
"$python" - "${wheel[0]}" "$version" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
version = sys.argv[2]
for name in ("qzhtml/__init__.py", "qzhtml/_qzhtml.pyi", "qzhtml/py.typed",
             f"qzhtml-{version}.dist-info/METADATA", f"qzhtml-{version}.dist-info/RECORD"):
    assert name in names, f"{name} not in the wheel: {sorted(names)}"
assert any(n.startswith("qzhtml/_qzhtml.") and n.endswith(".so") for n in names), names
PY
"$(dirname "$0")/wheel_needs.sh" "${wheel[0]}"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index --no-deps "${wheel[0]}"
cd "$work"
"$work/venv/bin/python" - "$work/venv" "$version" <<'PY'
import importlib.metadata, sys
import qzhtml
assert qzhtml.__file__.startswith(sys.argv[1]), qzhtml.__file__
assert importlib.metadata.version("qzhtml") == qzhtml.__version__ == sys.argv[2]
assert [(e.kind, e.name) for e in qzhtml.parse(b"<a href=x>y</a>")] == [
    ("tag", "a"), ("text", None), ("tag", "a")], list(qzhtml.parse(b"<a href=x>y</a>"))
PY
