"""pathloom_ext.bake: the walkable region against the exact one that the definition gives for
generated scenes (shapely as the oracle), heights, connectivity, corners shared exactly, tiles
and threads, y-up input, the report, and the errors."""
import math
import re
import warnings

import numpy as np
import pytest
from shapely.geometry import Point, box as rectangle
from shapely.ops import unary_union

import pathloom
import pathloom_ext
from bake_scenes import Scene, floor_with_boxes, region_of

AGENT = dict(agentRadius=0.5, agentHeight=2.0, maxClimb=0.5, maxSlope=45.0, cellSize=0.25, cellHeight=0.1)
CELL = AGENT["cellSize"]
HEIGHT_ERROR = AGENT["cellHeight"]


def bake(scene, **settings):
    vertices, triangles = scene.arrays()
    return pathloom_ext.bake(vertices, triangles, **{**AGENT, **settings})


def cells_of(mesh):
    if pathloom_ext.cellCount(mesh) == 0:
        return np.zeros((0, 3, 3), np.float32), np.zeros((0, 3), np.int32)
    return pathloom_ext.NavQuery(mesh).cellArrays()


def wall_length(corners, links):
    """Total ground length of the cell sides that link to nothing."""
    total = 0.0
    for c, l in zip(corners, links):
        for k in range(3):
            if l[k] < 0:
                total += math.dist(c[k, :2], c[(k + 1) % 3, :2])
    return total


def assert_seamless(corners, links):
    """Every side inside the surface is linked: the unlinked sides add up to the outline of the
    cells' union, so there is no crack and no T-junction (a scene of one layer)."""
    assert wall_length(corners, links) == pytest.approx(region_of(corners).boundary.length, rel=1e-6, abs=1e-6)


def assert_within_band(corners, exact):
    """The cells lie within a cell size of the exact region and cover it but for a band of two."""
    ours = region_of(corners)
    assert ours.difference(exact.buffer(CELL)).area < 1e-6
    assert exact.buffer(-2 * CELL).difference(ours).area < 1e-6


def assert_connectivity(mesh, exact, rng, count):
    """Pairs of points in the core of the exact floor region: joined when the core joins them,
    apart when even the region grown by a cell keeps them apart (the band between is where the
    voxels may close or open a neck; those pairs are not judged)."""
    core = exact.buffer(-2 * CELL)
    grown = exact.buffer(CELL)
    points = np.array([(x, y, 0.0) for x, y in points_in(core, rng, count)])
    assert len(points) >= 2
    starts, ends = points[0::2][: len(points) // 2], points[1::2][: len(points) // 2]
    _, _, status = pathloom_ext.NavQuery(mesh).findPathBatch(starts, ends)
    piece = lambda shape, p: next(k for k, g in enumerate(getattr(shape, "geoms", [shape])) if g.contains(Point(p[:2])))
    judged = 0
    for a, b, s in zip(starts, ends, status):
        if piece(core, a) == piece(core, b):
            assert s == 1
            judged += 1
        elif piece(grown, a) != piece(grown, b):
            assert s != 1
            judged += 1
    assert judged > 0


def points_in(region, rng, count):
    """count points drawn uniformly from region (rejection in its bounds); fewer when tiny."""
    if region.is_empty:
        return []
    x0, y0, x1, y1 = region.bounds
    found = []
    for _ in range(count * 50):
        p = (rng.uniform(x0, x1), rng.uniform(y0, y1))
        if region.contains(Point(p)):
            found.append(p)
            if len(found) == count:
                break
    return found


@pytest.mark.parametrize("seed", range(24))
def test_floor_with_boxes_matches_the_exact_region(seed):
    scene, walkable, tops = floor_with_boxes(seed, AGENT["agentRadius"])
    mesh = bake(scene)
    corners, links = cells_of(mesh)
    assert len(corners) > 0
    floor_cells = corners[np.abs(corners[:, :, 2]).max(axis=1) <= HEIGHT_ERROR]
    assert_within_band(floor_cells, walkable)
    assert_seamless(corners, links)

    # Every corner lies within the height error of a surface of the scene (the floor or a box
    # top), and so does the centre of every cell whose corners lie on one surface; a cell that
    # bridges a step within the climb (two boxes side by side) slopes from one to the other.
    heights = np.array([0.0] + [h for _, h, _ in tops])
    level = np.abs(corners[:, :, 2:3] - heights[None, None, :]).argmin(axis=2)
    error = np.abs(corners[:, :, 2] - heights[level])
    assert error.max() <= HEIGHT_ERROR
    flat = (level == level[:, :1]).all(axis=1)
    centres = corners[flat].mean(axis=1)
    assert np.abs(centres[:, 2] - heights[level[flat, 0]]).max() <= HEIGHT_ERROR

    # Each box top that no other box touches is its own island when it is large enough, and
    # lies within the band of its exact region.
    for region, h, touched in tops:
        if touched or region.area < 4 * (8 * CELL) ** 2:
            continue
        top_cells = corners[np.abs(corners[:, :, 2] - h).max(axis=1) <= HEIGHT_ERROR]
        assert_within_band(top_cells, region)

    assert_connectivity(mesh, walkable, np.random.default_rng(seed), 40)


def stairs(rise):
    """A floor and three steps up along x, each 3 long and 4 deep."""
    scene = Scene()
    scene.floor(0, 0, 4, 4)
    for k in range(1, 4):
        scene.box(4 + 3 * (k - 1), 0, 0, 4 + 3 * k, 4, rise * k)
    return scene


def ramp(degrees):
    """A ramp 6 long at the given slope between a floor and a platform."""
    scene = Scene()
    top = 6 * math.tan(math.radians(degrees))
    scene.floor(-4, 0, 0, 4)
    scene.ramp(0, 6, 0, 4, 0.0, top)
    scene.box(6, 0, 0, 10, 4, top)
    return scene, top


def slab(height):
    """A 12 x 6 floor with a 0.2 thick slab across its width over x in [4, 8]."""
    scene = Scene()
    scene.floor(0, 0, 12, 6, pieces=2)
    scene.box(4, -1, height, 8, 7, height + 0.2)
    return scene


def gap(width):
    """A 12 x 6 floor split by a tall wall across it at x = 6 with one opening of the width."""
    scene = Scene()
    scene.floor(0, 0, 12, 6)
    low, high = 3 - width / 2, 3 + width / 2
    scene.box(5.8, -0.5, 0, 6.2, low, 3)
    scene.box(5.8, high, 0, 6.2, 6.5, 3)
    return scene


def stacked():
    """A ground floor with an upper floor 4 above half of it, held up at its far end only."""
    scene = Scene()
    scene.floor(0, 0, 12, 6)
    scene.box(6, 0, 3.8, 12, 6, 4.0)
    return scene


def island_of(mesh, x, y, z):
    return pathloom_ext.NavQuery(mesh).islandOf(pathloom.NavVec3(x, y, z))


# name, scene, the two probe points (x, y, z), whether they are joined
THRESHOLD_CASES = [
    ("step under the climb", lambda: stairs(0.3), (2, 2, 0), (11.5, 2, 0.9), True),
    ("step over the climb", lambda: stairs(0.8), (2, 2, 0), (11.5, 2, 2.4), False),
    ("ramp under the slope", lambda: ramp(30)[0], (-2, 2, 0), (8, 2, ramp(30)[1]), True),
    ("ramp over the slope", lambda: ramp(60)[0], (-2, 2, 0), (8, 2, ramp(60)[1]), False),
    ("slab over the agent height", lambda: slab(2.6), (2, 3, 0), (10, 3, 0), True),
    ("slab under the agent height", lambda: slab(1.5), (2, 3, 0), (10, 3, 0), False),
    ("gap wider than the diameter", lambda: gap(1.6), (2, 3, 0), (10, 3, 0), True),
    ("gap narrower than the diameter", lambda: gap(0.8), (2, 3, 0), (10, 3, 0), False),
    ("stacked floors", stacked, (9, 3, 0), (9, 3, 4.0), False),
]


@pytest.mark.parametrize("make, a, b, joined", [c[1:] for c in THRESHOLD_CASES],
                         ids=[c[0] for c in THRESHOLD_CASES])
def test_thresholds_join_and_part_places_as_the_definition_says(make, a, b, joined):
    mesh = bake(make())
    query = pathloom_ext.NavQuery(mesh)
    corners, links = cells_of(mesh)
    # Both probes stand on a cell of their own height.
    for p in (a, b):
        located, _ = query.closestPoint(p)
        if joined or p == a:
            assert math.dist(located[:2], p[:2]) < 1e-4 and abs(located[2] - p[2]) <= HEIGHT_ERROR
    status, _ = query.findPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))
    assert (status == "complete") == joined


def test_ramps_under_the_slope_keep_to_their_surface():
    scene, top = ramp(30)
    corners, _ = cells_of(bake(scene))
    surface = lambda x: np.clip(x, 0, 6) * math.tan(math.radians(30))
    assert region_of(corners).contains(rectangle(1, 1, 5, 3))
    assert np.abs(corners[:, :, 2] - surface(corners[:, :, 0])).max() <= HEIGHT_ERROR
    # A cell's inside follows the surface too, but for cells that bend over the ramp's ends.
    straight = ~(((corners[:, :, 0] < 0) | (corners[:, :, 0] > 6)).any(axis=1) &
                 ((corners[:, :, 0] > 0) & (corners[:, :, 0] < 6)).any(axis=1))
    centres = corners[straight].mean(axis=1)
    assert np.abs(centres[:, 2] - surface(centres[:, 0])).max() <= HEIGHT_ERROR


def test_stacked_floors_keep_both_layers_over_the_same_ground():
    mesh = bake(stacked())
    corners, links = cells_of(mesh)
    upper = corners[(corners[:, :, 2] > 3.9).all(axis=1)]
    lower = corners[(corners[:, :, 2] < 0.1).all(axis=1)]
    exact_upper = rectangle(6, 0, 12, 6).buffer(-AGENT["agentRadius"], join_style=2)
    exact_lower = rectangle(0, 0, 12, 6).buffer(-AGENT["agentRadius"], join_style=2)
    assert_within_band(upper, exact_upper)
    assert_within_band(lower, exact_lower)
    assert pathloom_ext.NavQuery(mesh).islandCount() == 2


def test_the_bake_is_the_mesh_addcells_and_link_make_of_its_cells():
    scene, _, _ = floor_with_boxes(3, AGENT["agentRadius"])
    baked = bake(scene)
    corners, links = cells_of(baked)
    rebuilt = pathloom.NavMesh()
    pathloom_ext.addCells(rebuilt, corners.reshape(-1, 3), np.arange(3 * len(corners)).reshape(-1, 3))
    rebuilt.link()
    again, again_links = cells_of(rebuilt)
    assert again.tobytes() == corners.tobytes() and again_links.tobytes() == links.tobytes()


def test_y_up_input_bakes_the_same_cells_as_z_up():
    scene, _, _ = floor_with_boxes(5, AGENT["agentRadius"])
    vertices, triangles = scene.arrays()
    z_up = cells_of(pathloom_ext.bake(vertices, triangles, **AGENT))
    # The same scene as a y-up exporter writes it: y and z swapped, and each face wound the other
    # way, since the swap mirrors it.
    y_up = cells_of(pathloom_ext.bake(vertices[:, [0, 2, 1]], triangles[:, [0, 2, 1]], up="y", **AGENT))
    assert z_up[0].tobytes() == y_up[0].tobytes() and z_up[1].tobytes() == y_up[1].tobytes()


@pytest.fixture
def restore_threads():
    before = pathloom_ext.threadCount()
    yield
    pathloom_ext.setThreadCount(before)


def test_tiles_give_the_same_cells_for_every_thread_count(restore_threads):
    scene, _, _ = floor_with_boxes(7, AGENT["agentRadius"], size=20.0, count=8)
    baked = []
    for threads in (1, 3, 8):
        pathloom_ext.setThreadCount(threads)
        corners, links = cells_of(bake(scene, tileSize=3.0))
        baked.append(corners.tobytes() + links.tobytes())
    assert baked[0] == baked[1] == baked[2]


@pytest.mark.parametrize("tile", [None, 2.0, 3.5, 7.0], ids=["one tile", "2", "3.5", "7"])
def test_tile_seams_meet_exactly_and_change_no_answer(tile):
    scene, walkable, _ = floor_with_boxes(11, AGENT["agentRadius"], size=16.0, count=6)
    mesh = bake(scene, tileSize=tile)
    corners, links = cells_of(mesh)
    assert_seamless(corners, links)
    floor_cells = corners[np.abs(corners[:, :, 2]).max(axis=1) <= HEIGHT_ERROR]
    assert_within_band(floor_cells, walkable)
    assert_connectivity(mesh, walkable, np.random.default_rng(1), 60)


def test_bake_report_describes_the_bake():
    scene, _, _ = floor_with_boxes(2, AGENT["agentRadius"])
    mesh = bake(scene, tileSize=4.0)
    report = pathloom_ext.bakeReport(mesh)
    vertices, triangles = scene.arrays()
    assert report["sourceTriangles"] == len(triangles)
    assert 0 < report["walkableTriangles"] < len(triangles)
    assert report["cells"] == pathloom_ext.cellCount(mesh)
    assert report["islands"] == pathloom_ext.NavQuery(mesh).islandCount()
    # The grid has a column and a row more than 12 / 0.25 (the last lattice line holds the
    # floor's far edge), so 49 cells a side in tiles of 16: 4 x 4.
    assert report["tiles"] == 16
    assert set(report["seconds"]) == {"rasterise", "spans", "erode", "triangulate", "merge"}
    assert 0 < report["peakMiB"] <= report["estimatedMiB"]
    assert pathloom_ext.bakeReport(pathloom.NavMesh()) is None


def test_a_level_with_no_walkable_place_gives_an_empty_mesh_and_a_warning():
    scene = Scene()
    scene.floor(0, 0, 0.6, 0.6)  # narrower than the agent
    with pytest.warns(RuntimeWarning, match=re.escape("the level has no walkable place for this agent")):
        mesh = bake(scene)
    assert pathloom_ext.cellCount(mesh) == 0
    assert pathloom_ext.bakeReport(mesh)["cells"] == 0


def test_min_region_area_drops_small_pieces_only():
    scene = Scene()
    scene.floor(0, 0, 10, 10)
    scene.box(20, 0, 0, 23, 3, 1.0)  # a 3 x 3 block: a top of 2 x 2 once shrunk by the radius
    assert pathloom_ext.NavQuery(bake(scene, minRegionArea=3.0)).islandCount() == 2
    assert pathloom_ext.NavQuery(bake(scene, minRegionArea=5.0)).islandCount() == 1


def test_areas_and_volumes_mark_the_cells_baked_under_them():
    # Two 6 x 6 floors side by side, the right one of area 3; a volume over a strip across both
    # marks area 5 and a later one inside it area 9; a volume too high above marks nothing.
    scene = Scene()
    scene.floor(0, 0, 6, 6)
    scene.floor(6, 0, 12, 6)
    vertices, triangles = scene.arrays()
    areas = np.array([0, 0, 3, 3], np.uint8)
    strip = np.array([(2, 2), (10, 2), (10, 4), (2, 4)], float)
    inner = np.array([(7, 2.5), (9, 2.5), (9, 3.5), (7, 3.5)], float)
    mesh = pathloom_ext.bake(vertices, triangles, areas=areas, **AGENT,
                             volumes=[(strip, -1.0, 1.0, 5), (inner, -1.0, 1.0, 9), (strip, 3.0, 5.0, 7)])
    corners, _ = cells_of(mesh)
    ids = pathloom_ext.cellAreas(mesh)
    centres = corners.mean(axis=1)
    # Cells lie wholly on one side of every volume's edge (to the cell), so their centres say it.
    in_strip = (centres[:, 0] > 2) & (centres[:, 0] < 10) & (centres[:, 1] > 2) & (centres[:, 1] < 4)
    in_inner = (centres[:, 0] > 7) & (centres[:, 0] < 9) & (centres[:, 1] > 2.5) & (centres[:, 1] < 3.5)
    expected = np.where(in_inner, 9, np.where(in_strip, 5, np.where(centres[:, 0] > 6, 3, 0)))
    assert set(np.unique(ids)) == {0, 3, 5, 9}
    assert list(ids) == list(expected)


VOLUME_ERRORS = [
    ("not a list", 5, TypeError, "volumes must be a list of (polygon (K, 2), zMin, zMax, area) tuples"),
    ("two corners", [(np.zeros((2, 2)), 0, 1, 1)], TypeError, "volumes must be a list of (polygon (K, 2)"),
    ("area a float", [(np.eye(3)[:, :2], 0, 1, 1.5)], TypeError, "volumes[0] area must be an integer"),
    ("heights reversed", [(np.eye(3)[:, :2], 1, 0, 1)], ValueError,
     "volumes[0] must have finite heights with zMin at most zMax"),
    ("area too large", [(np.eye(3)[:, :2], 0, 1, 256)], ValueError, "volumes[0] area must be from 0 to 255"),
    ("corner not finite", [(np.full((3, 2), math.nan), 0, 1, 1)], ValueError, "volumes[0] polygon must be finite"),
]


@pytest.mark.parametrize("volumes, error, text", [c[1:] for c in VOLUME_ERRORS], ids=[c[0] for c in VOLUME_ERRORS])
def test_bad_volumes_are_refused(volumes, error, text):
    with pytest.raises(error, match=re.escape(text)):
        pathloom_ext.bake(V, T, volumes=volumes)


FLOOR = Scene()
FLOOR.floor(0, 0, 4, 4)
V, T = FLOOR.arrays()

SETTING_ERRORS = [
    ("agentRadius", -0.1, "agentRadius must be finite and at least 0"),
    ("agentRadius", math.inf, "agentRadius must be finite and at least 0"),
    ("agentHeight", 0.0, "agentHeight must be finite and greater than 0"),
    ("maxClimb", -1.0, "maxClimb must be finite and at least 0"),
    ("maxSlope", 90.0, "maxSlope must be finite and at least 0 and less than 90"),
    ("maxSlope", -1.0, "maxSlope must be finite and at least 0 and less than 90"),
    ("cellSize", 0.0, "cellSize must be finite and greater than 0"),
    ("cellHeight", math.nan, "cellHeight must be finite and greater than 0"),
    ("heightError", -0.5, "heightError must be finite and greater than 0"),
    ("minRegionArea", -1.0, "minRegionArea must be finite and at least 0"),
    ("tileSize", 0.0, "tileSize must be finite and greater than 0"),
    ("maxMemoryMiB", 0.0, "maxMemoryMiB must be finite and greater than 0"),
]


@pytest.mark.parametrize("name, value, text", SETTING_ERRORS,
                         ids=[f"{n}={v}" for n, v, _ in SETTING_ERRORS])
def test_settings_out_of_range_are_value_errors(name, value, text):
    with pytest.raises(ValueError, match=re.escape(text)):
        pathloom_ext.bake(V, T, **{name: value})


TYPE_ERRORS = [
    ("vertices of two columns", (V[:, :2], T), {}, "vertices must be an array of shape (V, 3) of numbers"),
    ("float triangles", (V, T.astype(float)), {}, "triangles must be an array of shape (T, 3) of integers"),
    ("a string setting", (V, T), {"agentRadius": "0.5"}, "agentRadius must be a number; got str"),
    ("a bool setting", (V, T), {"cellSize": True}, "cellSize must be a number; got bool"),
    ("up not a string", (V, T), {"up": 1}, "up must be a str; got int"),
    ("unknown keyword", (V, T), {"radius": 1.0}, "bake() got an unexpected keyword argument 'radius'"),
    ("settings by position", (V, T, 0.5), {}, "bake() takes 2 positional arguments but 3 were given"),
    ("areas of another length", (V, T), {"areas": np.zeros(5, np.uint8)}, "areas must have one entry per triangle"),
]


@pytest.mark.parametrize("args, kwargs, text", [c[1:] for c in TYPE_ERRORS], ids=[c[0] for c in TYPE_ERRORS])
def test_wrong_types_are_type_errors(args, kwargs, text):
    with pytest.raises(TypeError, match=re.escape(text)):
        pathloom_ext.bake(*args, **kwargs)


def test_numpy_scalars_and_none_are_taken_as_settings():
    mesh = pathloom_ext.bake(V, T, agentRadius=np.float32(0.25), cellSize=None, maxClimb=np.int64(1))
    assert pathloom_ext.cellCount(mesh) > 0


def test_errors_come_type_first_then_value_then_index():
    bad_index = np.vstack([T, [[0, 1, 99]]])
    bad_vertex = V.copy()
    bad_vertex[2, 0] = math.nan
    with pytest.raises(TypeError):
        pathloom_ext.bake(bad_vertex, bad_index.astype(float), agentRadius=-1)
    with pytest.raises(ValueError, match=re.escape("agentRadius must be finite and at least 0")):
        pathloom_ext.bake(bad_vertex, bad_index, agentRadius=-1)
    with pytest.raises(ValueError, match=re.escape("cell corners must be finite")):
        pathloom_ext.bake(bad_vertex, bad_index)
    with pytest.raises(IndexError, match=re.escape("triangle 2 refers to vertex 99 of 4")):
        pathloom_ext.bake(V, bad_index)
    with pytest.raises(ValueError, match=re.escape('up must be "y" or "z"')):
        pathloom_ext.bake(V, T, up="x")


def test_a_bake_too_large_for_the_memory_limit_is_refused_before_it_starts():
    huge = np.array([[0, 0, 0], [1e5, 0, 0], [0, 1e5, 0]], float)
    pattern = r"the bake would need \d+ MiB, more than the limit of 100 MiB; use a larger cellSize or a smaller tileSize"
    with pytest.raises(ValueError, match=pattern):
        pathloom_ext.bake(huge, np.array([[0, 1, 2]]), cellSize=0.1, maxMemoryMiB=100)


def cell_areas(corners):
    return 0.5 * np.abs(np.cross(corners[:, 1, :2] - corners[:, 0, :2], corners[:, 2, :2] - corners[:, 0, :2]))


@pytest.mark.parametrize("seed", range(12))
@pytest.mark.parametrize("tile", [None, 3.0], ids=["one tile", "tiles of 3"])
def test_cells_cover_their_region_once_and_keep_to_the_surface(seed, tile):
    # The cells are cut from planar regions whose outlines are straightened along walls: on each
    # level of a seeded scene they must not overlap (their areas add up to their union's), must
    # not be slivers of no area, must keep every corner within the height error of the floor
    # or box top they stand on, and in one tile must be far fewer than two per voxel cell.
    scene, walkable, tops = floor_with_boxes(100 + seed, AGENT["agentRadius"], size=14.0, count=5)
    corners, links = cells_of(bake(scene, tileSize=tile))
    areas = cell_areas(corners)
    assert areas.min() > 1e-6
    heights = np.array([0.0] + [h for _, h, _ in tops])
    level = np.abs(corners[:, :, 2:3] - heights[None, None, :]).argmin(axis=2)
    assert np.abs(corners[:, :, 2] - heights[level]).max() <= HEIGHT_ERROR
    for k in range(len(heights)):
        on = (level == k).all(axis=1)
        if on.any():
            assert areas[on].sum() == pytest.approx(region_of(corners[on]).area, rel=1e-6, abs=1e-6)
    if tile is None:  # tiles keep every lattice point of their seams
        floor = (level == 0).all(axis=1)
        assert floor.sum() < 0.25 * region_of(corners[floor]).area / CELL ** 2
