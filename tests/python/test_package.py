"""The package as tools see it: the extension's stub names what the
extension has, with the same parameters, and the public functions say what
they do in help()."""

import ast
import inspect
import os
import re

import pytest

import kvrb
from kvrb import _kvrb


def stub():
    path = os.path.join(os.path.dirname(kvrb.__file__), "_kvrb.pyi")
    return ast.parse(open(path).read())


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_stub_names_every_function_and_class_of_the_extension():
    tree = stub()
    stubbed = public([node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))] +
                     [node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)])
    assert stubbed == public(dir(_kvrb)) - {"EdgePairs"}
    assert os.path.exists(os.path.join(os.path.dirname(kvrb.__file__), "py.typed"))


def test_stubbed_functions_take_the_extensions_parameters():
    for node in stub().body:
        if isinstance(node, ast.FunctionDef):
            # pybind puts the signature on the docstring's first line.
            first = getattr(_kvrb, node.name).__doc__.splitlines()[0]
            actual = re.findall(r"(\w+): ", first[first.index("("):])
            assert [a.arg for a in node.args.args] == actual, node.name


@pytest.mark.parametrize("function", [kvrb.read, kvrb.write, kvrb.from_arrays, kvrb.to_networkx,
                                      kvrb.to_igraph, kvrb.to_graph_tool])
def test_public_functions_have_annotations_and_docstrings(function):
    assert len(inspect.getdoc(function).split()) > 8
    signature = inspect.signature(function)
    assert signature.return_annotation is not inspect.Signature.empty
