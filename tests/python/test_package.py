"""The package as type checkers see it: the stubs name what the module holds, with the same
parameters, and py.typed marks the package as typed."""
import ast
import inspect
import os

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
    fields = [n.name for c in tree.body if isinstance(c, ast.ClassDef) and c.name == "Element"
              for n in c.body if isinstance(n, ast.FunctionDef)]
    assert tuple(fields) == qzhtml.Element.__match_args__ == (
        "kind", "text", "start", "end", "tag_id", "name", "end_tag", "attributes")


def test_the_package_is_marked_typed():
    assert os.path.isfile(os.path.join(PACKAGE, "py.typed"))
