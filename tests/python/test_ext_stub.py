"""The stub python/pathloom_ext.pyi names exactly what pathloom_ext offers, and every public
function and method of the module carries a doc string. Names the stub re-exports from pathloom
(`from pathloom import X as X`) are pathloom's own objects; pathloom's stub covers their members."""
import ast
from pathlib import Path

STUB = Path(__file__).resolve().parents[2] / "python" / "pathloom_ext.pyi"


def re_exports():
    """The names the stub re-exports from pathloom."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    return {alias.name for node in tree.body if isinstance(node, ast.ImportFrom) and node.module == "pathloom"
            for alias in node.names if alias.asname == alias.name}


def stub_names():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    names = set(re_exports())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            names.add(node.name)
        elif isinstance(node, ast.ClassDef):
            names.add(node.name)
            names.update(f"{node.name}.{m.name}" for m in node.body
                         if isinstance(m, ast.FunctionDef) and m.name != "__init__")
        elif isinstance(node, ast.AnnAssign) and (node.target.id == "__version__" or
                                                  not node.target.id.startswith("_")):
            names.add(node.target.id)
    return names


def module_names(module):
    names = {"__version__"}
    for name in dir(module):
        if name.startswith("_"):
            continue
        value = getattr(module, name)
        names.add(name)
        if isinstance(value, type) and name not in re_exports():
            names.update(f"{name}.{m}" for m in vars(value) if not m.startswith("_"))
    return names


def test_the_stub_names_exactly_what_the_module_offers(pathloom_ext):
    assert stub_names() == module_names(pathloom_ext)


def test_re_exported_names_are_pathlooms_own_objects(pathloom, pathloom_ext):
    assert re_exports() == {"NavMesh"}
    for name in re_exports():
        assert getattr(pathloom_ext, name) is getattr(pathloom, name)


def test_every_public_callable_has_a_doc_string_that_starts_with_its_signature(pathloom_ext):
    for name in module_names(pathloom_ext) - {"__version__"} - re_exports():
        owner, _, member = name.rpartition(".")
        value = getattr(getattr(pathloom_ext, owner), member) if owner else getattr(pathloom_ext, name)
        if not callable(value):
            continue  # a constant such as AGENT_STATES: the stub describes it
        doc = value.__doc__ or ""
        assert doc.strip(), f"{name} has no doc string"
        # An attribute's doc says what it holds; it has no call signature to start with.
        if not isinstance(value, (type, property)):
            assert doc.lstrip().startswith(f"{member or name}("), f"{name}: {doc[:60]!r}"
