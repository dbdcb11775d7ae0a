"""The runnable examples: the OBJ loader on the shared meshes and on small files, and the demo."""
import importlib.util
import os
import re
import struct
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
MESH_DIR = Path(os.environ.get("PATHLOOM_MESH_DIR", REPO.parent / "shared" / "meshes"))
MESHES = sorted(MESH_DIR.glob("*.obj")) if MESH_DIR.is_dir() else []


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def load_example(name):
    module_spec = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def objmesh(pathloom):
    return load_example("objmesh")


def readme_triangle_count(obj):
    """The triangle count that the meshes' README gives for this file."""
    for line in (obj.parent / "README.md").read_text(encoding="utf-8").splitlines():
        if line.startswith(f"| `{obj.name}`"):
            found = re.search(r"walkable surface, [\d,]+ vertices, ([\d,]+) triangles", line)
            if found:
                return int(found.group(1).replace(",", ""))
    raise AssertionError(f"the README in {obj.parent} gives no triangle count for {obj.name}")


def first_query(obj):
    """The first (start, end) pair of the level's query file."""
    queries = obj.with_name(obj.stem + ".queries.txt")
    with open(queries, encoding="utf-8") as source:
        values = [float(v) for v in source.readline().split()]
    return tuple(values[:3]), tuple(values[3:6])


@pytest.mark.skipif(not MESHES, reason=f"no shared meshes in {MESH_DIR}")
@pytest.mark.parametrize("obj", MESHES, ids=[m.stem for m in MESHES])
def test_every_shared_mesh_loads_links_and_answers_a_path(pathloom, objmesh, obj):
    mesh, report = objmesh.load_obj(obj)
    expected = readme_triangle_count(obj)
    assert (report.triangles, report.cells, report.refused) == (expected, expected, 0)
    mesh.link()

    start, end = first_query(obj)
    path = mesh.getPath(pathloom.NavVec3(*start), pathloom.NavVec3(*end))
    assert len(path) >= 2
    for point, want in ((path[0], start), (path[-1], end)):
        for element in point:
            assert (element.x, element.y, element.z) == tuple(f32(c) for c in want)


def write_obj(tmp_path, text):
    path = tmp_path / "level.obj"
    path.write_text(text, encoding="utf-8")
    return path


# Small OBJ files: (id, text, swap_up, triangles offered, cells kept, a point inside a cell).
# A cell that runs counter-clockwise cannot hold a point, so closestCell answering for a
# point inside shows that the loader fixed the winding.
SMALL_FILES = [
    pytest.param("v 0 0 0\nv 0 4 0\nv 4 0 0\nf 1 2 3\n", False, 1, 1, (1, 1, 0),
                 id="clockwise-triangle-kept-as-is"),
    pytest.param("v 0 0 0\nv 4 0 0\nv 0 4 0\nf 1 2 3\n", False, 1, 1, (1, 1, 0),
                 id="counter-clockwise-triangle-turned"),
    pytest.param("# quad, y up\nv 0 0 0\nv 4 0 0\nv 4 0 4\nv 0 0 4\nvn 0 1 0\n"
                 "f 1//1 2//1 3//1 4//1\n",
                 True, 2, 2, (3, 1, 0), id="y-up-quad-fan-split-and-turned"),
    pytest.param("v 0 0 0\nv 0 4 0\nv 4 4 0\nv 4 0 0\nv 2 -2 0\nf -5/1 -4/2 -3/3 -2/4 -1/5\n",
                 False, 3, 3, (2, -1, 0), id="pentagon-with-negative-indices"),
    pytest.param("v 0 0 0\nv 0 4 0\nv 4 0 0\nf 1 2 2\nf 1 2 3\n", False, 2, 1, (1, 1, 0),
                 id="triangle-with-two-equal-corners-refused"),
    # 1 and 1.00000001 are two doubles but one 32-bit float: the mesh sees two equal corners.
    pytest.param("v 1 0 0\nv 1.00000001 0 0\nv 0 4 0\nv 4 0 0\nf 1 2 3\nf 1 3 4\n", False, 2, 1,
                 (1.5, 1, 0), id="corners-equal-as-32-bit-floats-refused"),
]


@pytest.mark.parametrize("text, swap_up, offered, kept, inside", SMALL_FILES)
def test_loader_fans_turns_and_counts_refused_faces(pathloom, objmesh, tmp_path,
                                                     text, swap_up, offered, kept, inside):
    mesh, report = objmesh.load_obj(write_obj(tmp_path, text), swap_up)
    assert (report.triangles, report.cells, report.refused) == (offered, kept, offered - kept)
    mesh.closestCell(pathloom.NavVec3(*inside))  # raises RuntimeError on a wrongly wound cell


# Faces of both orders: flat in (x, y), or upright in (x, z) in a file with y up.
WINDING_FILES = [
    pytest.param("v 0 0 0\nv 3 0 0\nv 3 3 0\nv 0 3 0\nv 1 5 0\n", False, id="z-up"),
    pytest.param("v 0 0 0\nv 3 0 0\nv 3 0 3\nv 0 0 3\nv 1 0 5\n", True, id="y-up-swapped"),
]


@pytest.mark.parametrize("vertices, swap_up", WINDING_FILES)
def test_every_loaded_triangle_runs_clockwise(objmesh, tmp_path, vertices, swap_up):
    path = write_obj(tmp_path, vertices + "f 1 2 3 4\nf 4 3 2 1\nf 4 3 5\nf 5 3 4\n")
    tris = objmesh.triangles(objmesh.read_obj(path, swap_up))
    areas = [(b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]) for a, b, c in tris]
    assert len(areas) == 6 and all(area < 0 for area in areas), areas


def test_fan_splits_from_the_first_corner():
    objmesh = load_example("objmesh")
    assert objmesh.fan([7, 8, 9]) == [(7, 8, 9)]
    assert objmesh.fan([0, 1, 2, 3, 4]) == [(0, 1, 2), (0, 2, 3), (0, 3, 4)]


def test_a_face_naming_a_missing_vertex_is_an_error(objmesh, tmp_path):
    with pytest.raises(ValueError, match=re.escape("level.obj:3: a face needs three or more")):
        objmesh.read_obj(write_obj(tmp_path, "v 0 0 0\nv 1 0 0\nf 1 2 3\n"))


def test_demo_prints_its_summary_and_writes_the_picture(module_dir, tmp_path):
    out = tmp_path / "pictures" / "demo.png"
    env = dict(os.environ, PYTHONPATH=str(module_dir), MPLCONFIGDIR=str(tmp_path / "mpl"))
    run = subprocess.run([sys.executable, str(EXAMPLES / "demo.py"), "--out", str(out)],
                         env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    summary = run.stdout

    cells = int(re.search(r"^cells: (\d+) \((\d+) ground floor, (\d+) ramp, (\d+) upper floor\)",
                          summary, re.M).group(1))
    assert cells >= 2000
    links, walls = re.search(r"^links made: (\d+) shared sides join two cells each; (\d+) walls$",
                             summary, re.M).groups()
    assert int(links) > 0 and int(walls) > 0
    lengths = re.findall(r"^path .*: (\d+) points, length ([\d.]+) \(straight line ([\d.]+)\)$",
                         summary, re.M)
    assert len(lengths) >= 3
    for points, walked, straight in lengths:
        assert int(points) >= 2 and float(walked) >= float(straight)
    assert re.search(r"^agent: goto .* gave \d+ waypoints; \d+ updates; stopped at ", summary, re.M)
    assert f"picture: {out.resolve()}" in summary.splitlines()

    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_dask_distances_on_two_worker_processes_match_one_process(pathloom_ext, module_dir):
    if not hasattr(pathloom_ext.NavQuery, "distanceBatch"):
        pytest.skip("NavQuery.distanceBatch is not in this build yet")
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    run = subprocess.run([sys.executable, str(EXAMPLES / "dask_distances.py"), "--workers", "2",
                          "--pairs", "600"], env=env, capture_output=True, text=True, timeout=180)
    assert run.returncode == 0, run.stdout + run.stderr
    summary = re.search(r"^600 pairs on (\d+) cells over 2 workers; (\d+) reachable", run.stdout, re.M)
    assert summary and int(summary.group(2)) > 0, run.stdout
    assert "same as the single-process batch: yes" in run.stdout.splitlines()


def test_crowd_demo_writes_an_animated_gif_of_agents_that_arrive(module_dir, tmp_path):
    out = tmp_path / "crowd.gif"
    env = dict(os.environ, PYTHONPATH=str(module_dir), MPLCONFIGDIR=str(tmp_path / "mpl"))
    run = subprocess.run([sys.executable, str(EXAMPLES / "crowd_demo.py"), "--out", str(out),
                          "--agents", "25", "--seconds", "30", "--every", "150"],
                         env=env, capture_output=True, text=True, timeout=180)
    assert run.returncode == 0, run.stderr
    agents, arrived, moving = map(int, re.search(
        r"^agents: (\d+); after 30 s: (\d+) arrived, (\d+) still moving$", run.stdout, re.M).groups())
    assert agents == 25 and arrived + moving == 25 and arrived >= 20
    from PIL import Image
    with Image.open(out) as gif:
        assert gif.format == "GIF" and gif.n_frames == 7


def test_bake_level_reads_bakes_reports_and_draws_a_level(module_dir, tmp_path):
    # A 12 x 8 floor (as two quads) with a closed 4 x 4 box on it, 1.5 high, y up as exporters
    # write OBJ files: faces counter-clockwise seen from the side they face.
    level = tmp_path / "room.obj"
    level.write_text(
        "v 0 0 0\nv 12 0 0\nv 12 0 -8\nv 0 0 -8\nv 6 0 0\nv 6 0 -8\n"
        "f 1 5 6 4\nf 5 2 3 6\n"
        "v 4 0 -2\nv 8 0 -2\nv 8 0 -6\nv 4 0 -6\nv 4 1.5 -2\nv 8 1.5 -2\nv 8 1.5 -6\nv 4 1.5 -6\n"
        "f 11 12 13 14\nf 10 9 8 7\nf 7 8 12 11\nf 8 9 13 12\nf 9 10 14 13\nf 10 7 11 14\n",
        encoding="utf-8")
    out = tmp_path / "bake.png"
    env = dict(os.environ, PYTHONPATH=str(module_dir), MPLCONFIGDIR=str(tmp_path / "mpl"))
    run = subprocess.run([sys.executable, str(EXAMPLES / "bake_level.py"), str(level), "--radius", "0.4",
                          "--out", str(out)], env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "level: 14 vertices, 16 triangles (6 walkable faces)"
    cells, islands, tiles = map(int, re.search(r"^baked: (\d+) cells, (\d+) islands, (\d+) tiles$",
                                               lines[1]).groups())
    assert cells > 0 and islands == 2 and tiles == 1
    assert re.match(r"^path across the largest island: complete, \d+ points, length [\d.]+$", lines[3])
    assert f"picture: {out.resolve()}" in lines
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
