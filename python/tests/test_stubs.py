"""The installed type stubs name what the module has."""
import ast
from pathlib import Path

import stelox

STUB = Path(__file__).resolve().parents[1] / "stelox.pyi"


def stub_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_stub_matches_module():
    tree = ast.parse(STUB.read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    module_names = public(dir(stelox)) - {"Path", "Camera", "ChannelOrder", "Image"}
    assert public(stub_names(tree.body)) - {"Path", "Camera", "ChannelOrder", "Image"} == module_names
    for name in ("Context", "MatchJob"):
        assert public(stub_names(classes[name].body)) == public(dir(getattr(stelox, name))), name
