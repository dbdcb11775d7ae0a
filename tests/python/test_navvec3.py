"""NavVec3 seen from Python: three read-only 32-bit floats and nothing else."""
import math
import re
import struct
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import pytest
from hypothesis import given, strategies as st

FLT_MAX = 3.4028234663852886e38
FLT_TRUE_MIN = 2.0 ** -149  # smallest subnormal float


def f32(value):
    """The 32-bit float nearest the double `value`, as IEEE round-to-nearest-even gives it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def same_float(a, b):
    """Bitwise-minded equality: -0.0 differs from 0.0 and NaN matches NaN."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def components(v):
    return (v.x, v.y, v.z)


# (argument, the float read back). Every argument is narrowed to a 32-bit float.
NARROWING_CASES = [
    pytest.param(1, 1.0, id="int"),
    pytest.param(True, 1.0, id="bool-is-int"),
    pytest.param(0.1, 0.10000000149011612, id="0.1-nearest-float"),
    pytest.param(1 / 3, 0.3333333432674408, id="third"),
    pytest.param(-2.5, -2.5, id="exact-negative"),
    pytest.param(-0.0, -0.0, id="negative-zero-keeps-sign"),
    pytest.param(16777217, 16777216.0, id="int-above-2**24-rounds-to-even"),
    # An int is converted to a double first and that double to a float: the two
    # roundings give 2**60 here, where a single rounding would give 2**60 + 2**37.
    pytest.param(2**60 + 2**36 + 1, float(2**60), id="int-rounds-through-double"),
    pytest.param(FLT_MAX, FLT_MAX, id="largest-float"),
    pytest.param(FLT_MAX * (1 + 2**-25), FLT_MAX, id="just-above-largest-rounds-down"),
    pytest.param(1e39, math.inf, id="beyond-range-is-inf"),
    pytest.param(-1e39, -math.inf, id="beyond-range-negative-is-minus-inf"),
    pytest.param(math.inf, math.inf, id="inf"),
    pytest.param(-math.inf, -math.inf, id="minus-inf"),
    pytest.param(math.nan, math.nan, id="nan"),
    pytest.param(FLT_TRUE_MIN, FLT_TRUE_MIN, id="subnormal-is-not-flushed"),
    pytest.param(FLT_TRUE_MIN / 2, 0.0, id="half-smallest-subnormal-ties-to-zero"),
    pytest.param(1e-50, 0.0, id="underflow-to-zero"),
]


@pytest.mark.parametrize("argument, expected", NARROWING_CASES)
@pytest.mark.parametrize("slot", [0, 1, 2], ids=["x", "y", "z"])
def test_each_component_reads_back_as_a_32bit_float(pathloom, slot, argument, expected):
    # The other two slots hold distinct values so a mix-up of components shows.
    fillers = [7.0, -8.0, 9.0]
    args = list(fillers)
    args[slot] = argument
    got = components(pathloom.NavVec3(*args))
    assert all(type(c) is float for c in got)
    assert same_float(got[slot], expected)
    for other in {0, 1, 2} - {slot}:
        assert got[other] == fillers[other]


finite_in_range = st.floats(min_value=-FLT_MAX, max_value=FLT_MAX, allow_nan=False)


@given(finite_in_range, finite_in_range, finite_in_range)
def test_any_float_in_range_narrows_to_the_nearest_float(pathloom, x, y, z):
    got = components(pathloom.NavVec3(x, y, z))
    assert all(same_float(g, f32(a)) for g, a in zip(got, (x, y, z)))


@given(st.integers(min_value=-2**100, max_value=2**100))
def test_any_int_narrows_like_its_double(pathloom, n):
    assert same_float(pathloom.NavVec3(n, 0, 0).x, f32(float(n)))


@pytest.mark.parametrize("args", [(), (1,), (1, 2), (1, 2, 3, 4)], ids=len)
def test_wrong_number_of_arguments_raises_type_error(pathloom, args):
    with pytest.raises(TypeError):
        pathloom.NavVec3(*args)


def test_keyword_arguments_are_not_accepted(pathloom):
    with pytest.raises(TypeError):
        pathloom.NavVec3(x=1, y=2, z=3)


@pytest.mark.parametrize("bad", [
    "1", None, (1, 2, 3), [1], 1j, Decimal(1), Fraction(1, 2),
], ids=lambda b: type(b).__name__)
@pytest.mark.parametrize("slot", [0, 1, 2], ids=["x", "y", "z"])
def test_a_non_number_argument_raises_type_error(pathloom, slot, bad):
    args = [1, 2, 3]
    args[slot] = bad
    with pytest.raises(TypeError):
        pathloom.NavVec3(*args)


def test_a_navvec3_is_not_a_number(pathloom):
    with pytest.raises(TypeError):
        pathloom.NavVec3(pathloom.NavVec3(1, 2, 3), 0, 0)


def test_an_int_too_large_for_a_double_raises_overflow_error(pathloom):
    with pytest.raises(OverflowError):
        pathloom.NavVec3(0, 10**400, 0)


def _assign(v, name):
    setattr(v, name, 5)


def _delete(v, name):
    delattr(v, name)


@pytest.mark.parametrize("change", [_assign, _delete], ids=["assign", "delete"])
@pytest.mark.parametrize("name", ["x", "y", "z"])
def test_components_are_read_only_and_stay_unchanged(pathloom, name, change):
    v = pathloom.NavVec3(1, 2, 3)
    with pytest.raises(AttributeError):
        change(v, name)
    assert components(v) == (1.0, 2.0, 3.0)


def test_the_class_shows_only_its_three_components_and_no_doc(pathloom):
    cls = pathloom.NavVec3
    assert {n for n in dir(cls) if not n.startswith("_")} == {"x", "y", "z"}
    assert cls.__doc__ is None


def test_two_equal_points_are_different_objects_and_never_equal(pathloom):
    a = pathloom.NavVec3(1, 2, 3)
    b = pathloom.NavVec3(1, 2, 3)
    assert components(a) == components(b)
    assert not (a == b)
    assert a != b
    assert a == a


@pytest.mark.parametrize("operation", [
    lambda a, b: a + b,
    lambda a, b: a - b,
    lambda a, b: a * 2,
    lambda a, b: 2 * a,
    lambda a, b: a / 2,
    lambda a, b: -a,
    lambda a, b: abs(a),
    lambda a, b: a < b,
    lambda a, b: a <= b,
    lambda a, b: len(a),
    lambda a, b: a[0],
    lambda a, b: list(a),
    lambda a, b: float(a),
], ids=["add", "sub", "mul", "rmul", "div", "neg", "abs", "lt", "le", "len", "index",
        "iter", "float"])
def test_there_is_no_arithmetic_ordering_or_sequence_behaviour(pathloom, operation):
    a = pathloom.NavVec3(1, 2, 3)
    b = pathloom.NavVec3(4, 5, 6)
    with pytest.raises(TypeError):
        operation(a, b)


def test_printing_shows_the_default_object_representation(pathloom):
    v = pathloom.NavVec3(1, 2, 3)
    assert re.fullmatch(r"<pathloom\.NavVec3 object at 0x[0-9a-f]+>", repr(v))
    assert str(v) == repr(v)
    assert repr(v) != repr(pathloom.NavVec3(1, 2, 3))


STANDARD_MODULE_ATTRIBUTES = {
    "__doc__", "__file__", "__loader__", "__name__", "__package__", "__spec__",
}


def test_module_defines_only_the_navigation_classes(pathloom):
    names = set(dir(pathloom))
    public = {n for n in names if not n.startswith("_")}
    assert "NavVec3" in public
    assert public <= {"NavMesh", "NavActor", "NavVec3"}
    assert names - public <= STANDARD_MODULE_ATTRIBUTES
    assert pathloom.__doc__ is None


def test_module_comes_from_the_build_folder(pathloom, module_dir):
    origin = Path(pathloom.__file__).resolve()
    assert origin.parent == module_dir
    assert origin.name.startswith("pathloom.")
