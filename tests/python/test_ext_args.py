"""How pathloom_ext takes its arguments and gives its points: points in as NavVec3, sequences
of three numbers or arrays of shape (3,); numbers as Python or numpy scalars; every parameter
by the keyword the stub gives it; clean errors naming the argument, in the order TypeError then
ValueError, with nothing changed; points out as new float32 arrays. The designed module keeps
refusing what it refuses."""
import ast
import atexit
import math
import re
import shutil
import tempfile
import warnings
from pathlib import Path

import numpy as np
import pytest

from navmesh_shapes import srand

STUB = Path(__file__).resolve().parents[2] / "python" / "pathloom_ext.pyi"
DT = 1.0 / 30.0


def plain(value):
    """Any answer as nested tuples of Python values, so that answers compare by value."""
    if hasattr(value, "x") and hasattr(value, "z"):
        return ("point", value.x, value.y, value.z)
    if isinstance(value, np.ndarray):
        return ("array", str(value.dtype), value.shape, value.tobytes())
    if isinstance(value, (list, tuple)):
        return tuple(plain(v) for v in value)
    if isinstance(value, dict):
        return tuple((key, plain(v)) for key, v in sorted(value.items()))
    return value


class Scene:
    """A 4 x 2 floor of unit squares with a query and a crowd of one agent on it."""

    def __init__(self, pathloom, pathloom_ext):
        V = pathloom.NavVec3
        srand(7)  # link() stands the default agent on a cell drawn with rand()
        self.mesh = pathloom.NavMesh()
        for x in range(4):
            for y in range(2):
                self.mesh.addCell(V(x, y, 0), V(x, y + 1, 0), V(x + 1, y, 0))
                self.mesh.addCell(V(x + 1, y, 0), V(x, y + 1, 0), V(x + 1, y + 1, 0))
        self.mesh.link()
        self.query = pathloom_ext.NavQuery(self.mesh)
        self.crowd = pathloom_ext.NavCrowd(self.mesh)
        self.crowd.setTarget(self.crowd.addAgent(V(0.5, 0.5, 0), 0.25, 1.0), V(3.5, 1.5, 0))
        self.crowd.update(DT)

    def state(self, pathloom_ext):
        return (pathloom_ext.meshToBytes(self.mesh), self.crowd.positions().tobytes(),
                self.crowd.velocities().tobytes(), self.query.randomPoint().tobytes())


# --- every parameter by the stub's keyword

def stub_signatures():
    """(owner, name, parameter names, keyword-only names) of every function and method the stub
    declares (attributes, declared as properties, take no arguments)."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    found = []

    def names(function):
        arguments = function.args.posonlyargs + function.args.args
        return [a.arg for a in arguments if a.arg != "self"], [a.arg for a in function.args.kwonlyargs]

    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found.append((None, node.name, *names(node)))
        elif isinstance(node, ast.ClassDef):
            # Of overloaded methods the first declaration, which the stub gives every parameter.
            seen = set()
            for m in node.body:
                if not isinstance(m, ast.FunctionDef) or m.name in seen:
                    continue
                if m.decorator_list and not all(isinstance(d, ast.Name) and d.id == "overload"
                                                for d in m.decorator_list):
                    continue
                seen.add(m.name)
                found.append((node.name, m.name, *names(m)))
    return found


def sample_level():
    """A one-triangle OBJ file for readLevel, written once per run."""
    global SAMPLE_LEVEL
    if SAMPLE_LEVEL is None:
        folder = tempfile.mkdtemp()
        atexit.register(shutil.rmtree, folder, True)
        SAMPLE_LEVEL = Path(folder) / "level.obj"
        SAMPLE_LEVEL.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", encoding="utf-8")
    return SAMPLE_LEVEL


SAMPLE_LEVEL = None


def sample_arguments(scene, pathloom_ext):
    """A valid value for every parameter name the stub uses."""
    square = np.array([(10, 0, 0), (10, 1, 0), (11, 0, 0)], dtype=np.float64)
    return {
        "mesh": scene.mesh, "p": (0.5, 1.5, 0), "a": (0.5, 0.5, 0), "b": (3.5, 1.5, 0),
        "n": 3, "id": 0, "radius": 0.3, "speed": 1.5, "dt": DT,
        "points": np.array([(0.5, 0.5, 0), (2.5, 1.5, 0)]),
        "starts": np.array([(0.5, 0.5, 0), (2.5, 1.5, 0)]),
        "ends": np.array([(3.5, 1.5, 0), (0.5, 0.5, 0)]),
        "vertices": square, "triangles": np.array([(0, 1, 2)]),
        "data": pathloom_ext.meshToBytes(scene.mesh), "maxSnap": 0.75, "chordError": 0.003,
        "cells": np.array([0, 3]), "areas": np.array([2, 7]), "flags": np.array([1, 3]),
        "filter": pathloom_ext.NavFilter(exclude=2), "areaCosts": np.full(256, 1.5),
        "include": 0x00FF, "exclude": 2,
        "tolerance": 0.25, "orient": True, "weld": 0.5,
        # bake's keywords: a radius of 0 and no smallest region, so a triangle bakes to cells.
        "agentRadius": 0.0, "agentHeight": 2.0, "maxClimb": 0.9, "maxSlope": 45.0, "cellSize": 0.25,
        "cellHeight": 0.1, "heightError": 0.1, "minRegionArea": 0.0, "tileSize": None, "maxMemoryMiB": 64,
        "up": "z", "path": sample_level(), "volumes": None,
        "neighbourRange": 3.0, "maxNeighbours": 6, "timeHorizon": 2.0, "wallTimeHorizon": 0.4,
        "floorSeparation": 1.5, "blockedAfter": 1.0, "arrivalRadius": 0.2, "maxAcceleration": 5.0,
        "priority": 7, "point": (1.5, 0.5, 0), "v": (0.5, 0.25, 0),
        "start": (0.5, 0.5, 0), "end": (3.5, 1.5, 0), "bidirectional": False, "area": 4, "cost": 10.0,
        "links": True,
    }


def call_target(scene, pathloom_ext, owner, name):
    if owner is None:
        return getattr(pathloom_ext, name)
    if name == "__init__":
        return getattr(pathloom_ext, owner)
    return getattr({"NavQuery": scene.query, "NavCrowd": scene.crowd}[owner], name)


SIGNATURES = stub_signatures()


@pytest.mark.parametrize("owner, name, params, keyword_only", SIGNATURES,
                         ids=[f"{o}.{n}" if o else n for o, n, _, _ in SIGNATURES])
def test_every_parameter_works_by_the_keyword_the_stub_gives_it(pathloom, pathloom_ext, owner, name,
                                                                params, keyword_only):
    before = pathloom_ext.threadCount()
    answers = []
    try:
        for by_keyword in (False, True):
            scene = Scene(pathloom, pathloom_ext)
            values = sample_arguments(scene, pathloom_ext)
            if name == "setThreadCount":
                values["n"] = before
            target = call_target(scene, pathloom_ext, owner, name)
            if name == "addOffMeshLink":
                values["flags"] = 3  # a link's flags, not the cells' array
            if name == "removeOffMeshLink":
                pathloom_ext.addOffMeshLink(scene.mesh, values["start"], values["end"])
            if name == "bake":
                # One area id per triangle; the sample triangle runs clockwise, so it faces down
                # and bake warns of no walkable place, which is not what this test is about.
                values["areas"] = None
            arguments = {p: values[p] for p in params}
            keywords = {p: values[p] for p in keyword_only}
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", RuntimeWarning)
                answer = (target(**arguments, **keywords) if by_keyword
                          else target(*arguments.values(), **keywords))
            if name == "bake":
                # link stands the default agent on a cell drawn with rand(): compare the cells.
                answer = pathloom_ext.cellCount(answer)
            elif isinstance(answer, pathloom.NavMesh):
                answer = pathloom_ext.meshToBytes(answer)
            elif name == "__init__":
                answer = type(answer).__name__
            answers.append((plain(answer), scene.state(pathloom_ext)))
    finally:
        pathloom_ext.setThreadCount(before)
    assert answers[0] == answers[1]


# --- point-likes and numpy numbers

POINT_FORMS = [
    ("NavVec3", lambda V, p: V(*p)),
    ("tuple", lambda V, p: tuple(p)),
    ("list", lambda V, p: list(p)),
    ("float64-array", lambda V, p: np.array(p, dtype=np.float64)),
    ("float32-array", lambda V, p: np.array(p, dtype=np.float32)),
    ("strided-array", lambda V, p: np.array([[c, 0.0] for c in p])[:, 0]),
    ("big-endian-array", lambda V, p: np.array(p, dtype=">f8")),
    ("object-array", lambda V, p: np.array(list(p), dtype=object)),
    ("numpy-scalars", lambda V, p: (np.float32(p[0]), np.float64(p[1]), np.float16(p[2]))),
]
# Coordinates exact in every form above (float16 included), so that every form means one point.
POINT_A, POINT_B = (0.25, 0.75, 0.0), (3.5, 1.25, 0.0)

POINT_CALLS = [
    ("closestPoint", lambda s, a, b: s.query.closestPoint(a)),
    ("getPath", lambda s, a, b: s.query.getPath(a, b)),
    ("hasLineOfSight", lambda s, a, b: s.query.hasLineOfSight(a, b)),
    ("moveAlongSurface", lambda s, a, b: s.query.moveAlongSurface(a, b)),
    ("findPath", lambda s, a, b: s.query.findPath(a, b)),
    ("shortestPath", lambda s, a, b: s.query.shortestPath(a, b)),
    ("distance", lambda s, a, b: s.query.distance(a, b)),
    ("islandOf", lambda s, a, b: s.query.islandOf(b)),
    ("randomPointNear", lambda s, a, b: s.query.randomPointNear(a)),
    ("addAgent", lambda s, a, b: (s.crowd.addAgent(a, 0.25, 1.0), s.crowd.positions())),
    ("setTarget", lambda s, a, b: (s.crowd.setTarget(0, b), s.crowd.update(DT), s.crowd.positions())),
]


@pytest.mark.parametrize("form", [f for _, f in POINT_FORMS], ids=[n for n, _ in POINT_FORMS])
def test_every_point_form_gives_the_navvec3_answer(pathloom, pathloom_ext, form):
    V = pathloom.NavVec3
    for name, call in POINT_CALLS:
        expected = plain(call(Scene(pathloom, pathloom_ext), V(*POINT_A), V(*POINT_B)))
        got = plain(call(Scene(pathloom, pathloom_ext), form(V, POINT_A), form(V, POINT_B)))
        assert got == expected, name


def test_integer_points_and_numbers_narrow_as_navvec3_narrows(pathloom, pathloom_ext):
    V = pathloom.NavVec3
    scene = Scene(pathloom, pathloom_ext)
    # 0.1 is not a float32: every form goes through the same double-to-float rounding.
    p = (0.1, 1.3, 1e-3)
    expected = plain(scene.query.closestPoint(V(*p)))
    for form in (p, np.array(p), [np.float64(c) for c in p], np.array(p, dtype=np.longdouble)):
        assert plain(scene.query.closestPoint(form)) == expected
    assert plain(scene.query.closestPoint((1, np.int64(1), np.uint8(0)))) == plain(
        scene.query.closestPoint(V(1, 1, 0)))
    assert plain(scene.query.closestPoint(np.array([1, 1, 0], dtype=np.int32))) == plain(
        scene.query.closestPoint(V(1, 1, 0)))


def test_numpy_scalars_are_numbers_and_integers(pathloom, pathloom_ext):
    """The library's own outputs go straight back in: positions' coordinates, agentIds' ids."""
    by_python, by_numpy = Scene(pathloom, pathloom_ext), Scene(pathloom, pathloom_ext)
    by_python.crowd.update(float(np.float32(DT)))
    by_numpy.crowd.update(np.float32(DT))
    by_python.query.seed(3)
    by_numpy.query.seed(np.int64(3))
    by_python.crowd.addAgent(tuple(float(c) for c in by_python.crowd.positions()[0]), radius=0.25,
                             speed=1.0)
    by_numpy.crowd.addAgent(by_numpy.crowd.positions()[0], radius=np.float32(0.25),
                            speed=np.float64(1.0))
    ids = by_numpy.crowd.agentIds()
    assert plain(by_numpy.crowd.getPos(ids[-1])) == plain(by_python.crowd.getPos(1))
    assert by_numpy.crowd.agentState(np.uint8(1)) == by_python.crowd.agentState(1)
    assert by_numpy.state(pathloom_ext) == by_python.state(pathloom_ext)


# --- how the calls are called

def test_every_way_of_calling_a_method_runs_the_same_call(pathloom, pathloom_ext):
    """The calls are Python callables of their own (not Boost.Python functions): called on an
    instance, as a bound method kept for later, through the class, with keywords, on a Python
    subclass, they answer alike; a subclass whose __init__ never made the object is refused."""
    import functools
    scene = Scene(pathloom, pathloom_ext)
    q, NavQuery = scene.query, pathloom_ext.NavQuery
    a, b = (0.5, 0.5, 0), (3.5, 1.5, 0)
    expected = plain(q.findPath(a, b))
    bound = q.findPath

    class Derived(NavQuery):
        def extra(self):
            return self.findPath(a, b)

    class Unmade(NavQuery):
        def __init__(self):
            pass

    ways = {
        "bound, kept": lambda: bound(a, b),
        "through the class": lambda: NavQuery.findPath(q, a, b),
        "keywords": lambda: q.findPath(b=b, a=a, maxSnap=math.inf),
        "partial": lambda: functools.partial(q.findPath, a)(b),
        "subclass": lambda: Derived(scene.mesh).findPath(a, b),
        "subclass method": lambda: Derived(scene.mesh).extra(),
        "getattr": lambda: getattr(q, "findPath")(a, b),
    }
    for name, way in ways.items():
        assert plain(way()) == expected, name
    assert bound.__self__ is q and bound.__name__ == "findPath"
    assert NavQuery.findPath.__qualname__ == "NavQuery.findPath"
    assert pathloom_ext.cellCount.__name__ == "cellCount" and pathloom_ext.cellCount(scene.mesh) == 16
    assert pathloom_ext.cellCount(mesh=scene.mesh) == 16
    with pytest.raises(TypeError, match="^NavQuery.findPath\\(\\) must be called on its class's objects$"):
        Unmade().findPath(a, b)
    with pytest.raises(TypeError, match="^NavQuery.findPath\\(\\) must be called on its class's objects$"):
        NavQuery.findPath()
    # Errors raised inside keep their types through the call, as Boost.Python's calls gave them.
    with pytest.raises(IndexError, match="^the mesh has no cells$"):
        pathloom_ext.NavQuery(pathloom.NavMesh()).closestPoint(a)
    with pytest.raises(ValueError, match="^a must be finite$"):
        bound((math.nan, 0, 0), b)


# --- points out

def test_single_calls_return_new_float32_arrays(pathloom, pathloom_ext):
    scene = Scene(pathloom, pathloom_ext)
    q, c = scene.query, scene.crowd
    a, b = (0.5, 0.5, 0), (3.5, 1.5, 0)
    points = {
        "closestPoint": q.closestPoint(a)[0], "moveAlongSurface": q.moveAlongSurface(a, b),
        "randomPoint": q.randomPoint(), "randomPointNear": q.randomPointNear(a),
        "getPos": c.getPos(0), "getVelocity": c.getVelocity(0),
    }
    paths = {"findPath": q.findPath(a, b)[1], "shortestPath": q.shortestPath(a, b)[1],
             "one-point path": q.findPath(a, a)[1]}
    for name, p in points.items():
        assert (type(p), p.dtype, p.shape) == (np.ndarray, np.float32, (3,)), name
    for name, path in paths.items():
        assert (type(path), path.dtype, path.ndim, path.shape[1]) == (np.ndarray, np.float32, 2, 3), name
    assert len(paths["findPath"]) >= 2 and paths["findPath"][0].tolist() == [0.5, 0.5, 0.0]
    every = list(points.values()) + list(paths.values())
    assert all(p.flags.writeable and p.flags.c_contiguous and p.flags.owndata for p in every)
    assert len({id(p) for p in every}) == len(every)
    # getPath keeps NavMesh.getPath's list of NavVec3 pairs.
    path = q.getPath(a, b)
    assert isinstance(path, list) and all(type(p).__name__ == "NavVec3" for pair in path for p in pair)


# --- bad input: clear errors naming the argument, nothing changed

POINT_TYPE = "p must be a NavVec3, a sequence of three numbers or an array of shape (3,)"
BAD_CALLS = [
    ("short tuple", lambda s: s.query.closestPoint((1, 2)), TypeError, POINT_TYPE + "; got a tuple of 2 items"),
    ("long list", lambda s: s.query.closestPoint([1, 2, 3, 4]), TypeError,
     POINT_TYPE + "; got a list of 4 items"),
    ("2-d array", lambda s: s.query.closestPoint(np.zeros((1, 3))), TypeError,
     POINT_TYPE + "; got an array of shape (1, 3)"),
    ("4-array", lambda s: s.query.randomPointNear(np.zeros(4)), TypeError,
     POINT_TYPE + "; got an array of shape (4,)"),
    ("string", lambda s: s.query.islandOf("abc"), TypeError, POINT_TYPE + "; got str"),
    ("bytes", lambda s: s.query.islandOf(b"abc"), TypeError, POINT_TYPE + "; got bytes"),
    ("number", lambda s: s.query.closestPoint(3.0), TypeError, POINT_TYPE + "; got float"),
    ("None", lambda s: s.crowd.addAgent(None, 0.3, 1.0), TypeError, POINT_TYPE + "; got NoneType"),
    ("string coordinate", lambda s: s.query.findPath((1, 1, 0), (1, "2", 0)), TypeError,
     "b[1] must be a number; got str"),
    ("bool coordinate", lambda s: s.query.shortestPath((True, 1, 0), (1, 1, 0)), TypeError,
     "a[0] must be a number; got bool"),
    ("bool array", lambda s: s.query.closestPoint(np.array([1, 0, 1], dtype=bool)), TypeError,
     POINT_TYPE + " of numbers; got an array of bool"),
    ("complex coordinate", lambda s: s.query.closestPoint((1j, 0, 0)), TypeError,
     "p[0] must be a number; got complex"),
    ("nan", lambda s: s.query.closestPoint((math.nan, 1, 0)), ValueError, "p must be finite"),
    ("inf array", lambda s: s.query.getPath((1, 1, 0), np.array([1, np.inf, 0])), ValueError,
     "b must be finite"),
    ("beyond float range", lambda s: s.query.moveAlongSurface((1e39, 1, 0), (1, 1, 0)), ValueError,
     "a must be finite"),
    ("huge int", lambda s: s.crowd.setTarget(0, (10**400, 1, 0)), ValueError, "p must be finite"),
    ("type before value", lambda s: s.query.distance((math.nan, 1, 0), "b"), TypeError,
     "b must be a NavVec3, a sequence of three numbers or an array of shape (3,); got str"),
    ("radius type before point value", lambda s: s.crowd.addAgent((math.nan, 1, 0), "0.3", 1.0),
     TypeError, "radius must be a number; got str"),
    ("radius", lambda s: s.crowd.addAgent((1, 1, 0), 0.0, 1.0), ValueError, "radius must be positive and finite"),
    ("speed", lambda s: s.crowd.addAgent((1, 1, 0), 0.3, -1.0), ValueError,
     "speed must be finite and not negative"),
    ("dt nan", lambda s: s.crowd.update(np.float32("nan")), ValueError, "dt must be finite and not negative"),
    ("dt overflows float", lambda s: s.crowd.update(1e39), ValueError, "dt must be finite and not negative"),
    ("float id", lambda s: s.crowd.getPos(0.0), TypeError, "id must be an integer; got float"),
    ("numpy float id", lambda s: s.crowd.agentState(np.float32(0)), TypeError,
     "id must be an integer; got numpy.float32"),
    ("float seed", lambda s: s.query.seed(1.5), TypeError, "n must be an integer; got float"),
    ("negative seed", lambda s: s.query.seed(-1), ValueError, "n must be between 0 and 2**64 - 1"),
    ("thread count", lambda s: __import__("pathloom_ext").setThreadCount(0), ValueError,
     "n must be between 1 and 1024"),
    ("huge thread count", lambda s: __import__("pathloom_ext").setThreadCount(2**70), ValueError,
     "n must be between 1 and 1024"),
    ("missing", lambda s: s.query.findPath((1, 1, 0)), TypeError,
     "NavQuery.findPath() missing required argument 'b'"),
    ("too many", lambda s: s.query.closestPoint((1, 1, 0), (2, 2, 0)), TypeError,
     "NavQuery.closestPoint() takes 1 positional argument but 2 were given"),
    ("none expected", lambda s: s.query.islandCount(1), TypeError,
     "NavQuery.islandCount() takes no positional arguments but 1 was given"),
    ("unknown keyword", lambda s: s.crowd.addAgent((1, 1, 0), 0.3, velocity=1.0), TypeError,
     "NavCrowd.addAgent() got an unexpected keyword argument 'velocity'"),
    ("twice", lambda s: s.crowd.setTarget(0, (1, 1, 0), id=0), TypeError,
     "NavCrowd.setTarget() got multiple values for argument 'id'"),
    ("module function arity", lambda s: __import__("pathloom_ext").cellCount(), TypeError,
     "cellCount() missing required argument 'mesh'"),
    ("constructor keyword", lambda s: __import__("pathloom_ext").NavCrowd(navmesh=s.mesh), TypeError,
     "NavCrowd() got an unexpected keyword argument 'navmesh'"),
    ("constructor type", lambda s: __import__("pathloom_ext").NavQuery([1, 2, 3]), TypeError,
     "mesh must be a pathloom.NavMesh; got list"),
    ("wrong self", lambda s: type(s.query).closestPoint(s.crowd, (1, 1, 0)), TypeError,
     "NavQuery.closestPoint() must be called on its class's objects"),
    ("negative maxSnap", lambda s: s.query.closestPoint((1, 1, 0), maxSnap=-1.0), ValueError,
     "maxSnap must not be negative or NaN"),
    ("NaN maxSnap in a batch", lambda s: s.query.findPathBatch([(1, 1, 0)], [(2, 1, 0)], maxSnap=math.nan),
     ValueError, "maxSnap must not be negative or NaN"),
    ("maxSnap type", lambda s: s.query.distance((1, 1, 0), (2, 1, 0), maxSnap="1"), TypeError,
     "maxSnap must be a number; got str"),
    ("maxSnap by position", lambda s: s.query.getPath((1, 1, 0), (2, 1, 0), 1.0), TypeError,
     "NavQuery.getPath() takes 2 positional arguments but 3 were given"),
    ("query maxSnap", lambda s: __import__("pathloom_ext").NavQuery(s.mesh, maxSnap=-0.5), ValueError,
     "maxSnap must not be negative or NaN"),
    ("crowd maxSnap", lambda s: s.crowd.addAgent((1, 1, 0), 0.3, 1.0, maxSnap=np.float32("nan")), ValueError,
     "maxSnap must not be negative or NaN"),
    ("crowd target maxSnap", lambda s: s.crowd.setTarget(0, (1, 1, 0), maxSnap=-np.inf), ValueError,
     "maxSnap must not be negative or NaN"),
    ("batch rows", lambda s: s.query.findPathBatch(np.zeros((3, 3)), np.zeros((2, 3))), TypeError,
     "starts and ends must have the same number of rows"),
    ("batch rows before values", lambda s: s.query.distanceBatch([[np.nan, 0, 0]], np.zeros((2, 3))),
     TypeError, "starts and ends must have the same number of rows"),
]


@pytest.mark.parametrize("call, error, message", [row[1:] for row in BAD_CALLS],
                         ids=[row[0] for row in BAD_CALLS])
def test_bad_arguments_raise_a_clear_error_and_change_nothing(pathloom, pathloom_ext, call, error,
                                                              message):
    scene, untouched = Scene(pathloom, pathloom_ext), Scene(pathloom, pathloom_ext)
    threads = pathloom_ext.threadCount()
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        call(scene)
    assert pathloom_ext.threadCount() == threads
    assert scene.state(pathloom_ext) == untouched.state(pathloom_ext)


def test_the_designed_module_keeps_refusing_what_it_refuses(pathloom, pathloom_ext):
    """pathloom_ext registers no converter that the designed calls would pick up."""
    mesh = Scene(pathloom, pathloom_ext).mesh
    V = pathloom.NavVec3
    refused = [
        lambda: V(np.float32(1), 2, 3),
        lambda: V(np.int64(1), 2, 3),
        lambda: mesh.closestCell((2, 2, 0)),
        lambda: mesh.closestCell(np.array([2.0, 2.0, 0.0])),
        lambda: mesh.getPath([1, 1, 0], V(2, 2, 0)),
        lambda: mesh.update(np.float32(DT)),
    ]
    for call in refused:
        with pytest.raises(TypeError, match="did not match C\\+\\+ signature"):
            call()
    assert not hasattr(V, "__iter__") and not hasattr(V, "__array__")
