"""The package as type checkers see it: the stubs name what the module holds, with the same
parameters, and py.typed marks the package as typed."""
import ast
import collections.abc
import inspect
import os
import pickle
import subprocess
import sys
import typing

import pytest

import qzhtml

PACKAGE = os.path.dirname(qzhtml.__file__)


def stub_functions():
    with open(os.path.join(PACKAGE, "_qzhtml.pyi")) as f:
        tree = ast.parse(f.read())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            found[node.name] = ([p.arg for p in a.args], [p.arg for p in a.kwonlyargs])
    return tree, found


def test_stubs_match_the_module():
    tree, functions = stub_functions()
    names = {t.id for n in tree.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
    names |= {n.name for n in tree.body
              if isinstance(n, ast.ClassDef) and not n.name.startswith("_")}
    names |= set(functions)
    assert names == set(qzhtml.__all__) | {"__version__"}
    for name, (positional, keyword_only) in functions.items():
        params = inspect.signature(getattr(qzhtml, name)).parameters.values()
        assert positional == [p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD], name
        assert keyword_only == [p.name for p in params if p.kind == p.KEYWORD_ONLY], name
    fields = [n.target.id for c in tree.body if isinstance(c, ast.ClassDef) and c.name == "Element"
              for n in c.body if isinstance(n, ast.AnnAssign)]
    assert tuple(fields) == qzhtml.Element._fields == qzhtml.Element.__match_args__ == (
        "kind", "text", "start", "end", "tag_id", "name", "end_tag", "attributes")


def conforms(value, annotation):
    """Whether value is of the stub's type annotation (the few forms the stub uses)."""
    origin, args = typing.get_origin(annotation), typing.get_args(annotation)
    if origin is typing.Literal:
        return value in args
    if origin is frozenset:
        return isinstance(value, frozenset) and all(conforms(v, args[0]) for v in value)
    if origin is collections.abc.Mapping:
        return isinstance(value, collections.abc.Mapping) and all(
            conforms(k, args[0]) and conforms(v, args[1]) for k, v in value.items())
    return isinstance(value, annotation) and not isinstance(value, bool)


def test_what_the_stubs_say_of_kinds_and_flags_holds():
    tree, _ = stub_functions()
    aliases = {t.id: n.value for n in tree.body if isinstance(n, ast.Assign) for t in n.targets}
    literal = aliases["_Kind"]
    assert ast.unparse(literal.value) == "Literal"
    kinds = [c.value for c in literal.slice.elts]
    # The Literal names the module's kinds, each once.
    assert sorted(kinds) == sorted(qzhtml.KINDS)
    names = {"_Kind": typing.Literal[tuple(kinds)], "frozenset": frozenset,
             "Mapping": collections.abc.Mapping, "int": int, "str": str}
    annotated = {n.target.id: eval(ast.unparse(n.annotation), names)
                 for n in tree.body if isinstance(n, ast.AnnAssign)}
    assert {"KINDS", "KIND_FLAGS", "DEFAULT_FLAGS"} <= set(annotated)
    for name, annotation in annotated.items():
        assert conforms(getattr(qzhtml, name), annotation), name
    # Element.kind is a _Kind; every kind comes out of a parse.
    element = next(c for c in tree.body if isinstance(c, ast.ClassDef) and c.name == "Element")
    kind = next(f for f in element.body if isinstance(f, ast.AnnAssign) and f.target.id == "kind")
    assert ast.unparse(kind.annotation) == "_Kind"
    with open(os.path.join(os.path.dirname(__file__), "..", "data", "reporter_mixed.htm"),
              "rb") as f:
        assert {e.kind for e in qzhtml.parse(f, kinds=qzhtml.KINDS)} == set(kinds)


def test_the_package_is_marked_typed():
    assert os.path.isfile(os.path.join(PACKAGE, "py.typed"))


def test_stubtest_passes():
    """mypy's stubtest compares the stubs with the module as imported."""
    pytest.importorskip("mypy")
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "qzhtml"],
                          cwd=os.path.dirname(PACKAGE), capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr


def test_elements_go_into_pandas_by_field():
    element = next(qzhtml.parse(b'<a href="x">'))
    assert element._asdict() == {
        "kind": "tag", "text": '<A href="x">', "start": 0, "end": 12, "tag_id": 1, "name": "a",
        "end_tag": False, "attributes": [("href", "x")]}
    assert element._replace(start=5).start == 5 and qzhtml.Element._make(element) == element
    assert pickle.loads(pickle.dumps(element)) == element
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(qzhtml.parse(b"<p>a<b>b</b>"))
    assert list(frame.columns) == list(qzhtml.Element._fields)
    assert list(frame["name"].dropna()) == ["p", "b", "b"]
