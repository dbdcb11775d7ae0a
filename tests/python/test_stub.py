"""The type stub python/pathloom.pyi names exactly what the built module offers, both ways."""
import ast
import re
from pathlib import Path

import pytest

STUB = Path(__file__).resolve().parents[2] / "python" / "pathloom.pyi"

# How the registered C++ parameter types read in the stub.
STUB_TYPE_OF = {"vector3": "NavVec3", "float": "float", "int": "int"}


def stub_classes():
    """{class name: {member name: ast node}} for every public class of the stub."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            classes[node.name] = {m.name: m for m in node.body if isinstance(m, ast.FunctionDef)}
    return classes


def is_property(function):
    return any(isinstance(d, ast.Name) and d.id == "property" for d in function.decorator_list)


def module_classes(pathloom):
    """{class name: {member name: object}}: the public classes of the module and what each
    defines itself (its constructor included)."""
    classes = {}
    for name in dir(pathloom):
        if name.startswith("_"):
            continue
        cls = getattr(pathloom, name)
        assert isinstance(cls, type), f"pathloom.{name} is not a class"
        classes[name] = {member: value for member, value in vars(cls).items()
                         if not member.startswith("_") or member == "__init__"}
    return classes


def registered_parameters(pathloom, class_name, method):
    """The parameter types after self of a registered method, read from the binding layer's
    TypeError for a call with too many arguments."""
    cls = getattr(pathloom, class_name)
    extra = [object()] * 9
    with pytest.raises(TypeError) as error:
        if method == "__init__":
            cls(*extra)
        else:
            getattr(cls, method)(cls.__new__(cls), *extra)
    signature = re.search(r"did not match C\+\+ signature:\s*\w+\((.*)\)", str(error.value))
    assert signature, str(error.value)
    return [p.strip() for p in signature.group(1).split(",")][1:]


def test_stub_and_module_name_the_same_classes(pathloom):
    assert set(stub_classes()) == set(module_classes(pathloom))


def test_stub_and_module_name_the_same_members_of_each_class(pathloom):
    stub, real = stub_classes(), module_classes(pathloom)
    for name in real:
        assert set(stub[name]) == set(real[name]), name


def test_attributes_are_properties_and_methods_are_methods_in_both(pathloom):
    stub, real = stub_classes(), module_classes(pathloom)
    for name, members in real.items():
        for member, value in members.items():
            assert is_property(stub[name][member]) == isinstance(value, property), \
                f"{name}.{member}"


def test_stub_parameters_match_the_registered_signatures(pathloom):
    stub = stub_classes()
    for class_name, members in stub.items():
        for method, function in members.items():
            if is_property(function):
                continue
            args = function.args
            assert not (args.vararg or args.kwarg or args.kwonlyargs or args.defaults), method
            assert args.args[0].arg == "self"
            in_stub = [ast.unparse(a.annotation) for a in args.args[1:]]
            registered = [STUB_TYPE_OF[t]
                          for t in registered_parameters(pathloom, class_name, method)]
            assert in_stub == registered, f"{class_name}.{method}"


def test_every_stub_member_has_a_docstring_and_the_module_none(pathloom):
    for name, members in stub_classes().items():
        for member, function in members.items():
            assert ast.get_docstring(function), f"{name}.{member} has no docstring in the stub"
    for name, members in module_classes(pathloom).items():
        assert getattr(pathloom, name).__doc__ is None
        for member, value in members.items():
            assert value.__doc__ is None, f"{name}.{member}"
