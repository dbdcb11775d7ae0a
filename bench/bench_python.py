#!/usr/bin/env python3
"""Python-side benchmarks of the pathloom module: what a Python caller pays per call.

- getPath over each shared level's 10,000 query pairs, microseconds per query, the Python
  call and the building of the result list included;
- closestCell per query point (20,000 per level);
- addCell for 1,000,000 cells of a generated grid, then link; the same grid through
  pathloom_ext.addCells from numpy arrays on 1 and 8 threads;
- the same path queries answered the Python way, as a ratio to getPath: networkx's A* over the
  same cell graph (cells as nodes, the shared edges found from the exact corner values,
  centroid distances as weights and as the heuristic), once for the search alone between
  cells pathloom located, and once as the whole query with the two points located by numpy;
  and the same search-alone comparison on a generated 10,000-cell grid.

- pathloom_ext: getPathBatch per pair on 1 and 8 threads and closestPointBatch per point on
  one thread over the same pairs and points, and getPathBatch over 100,000 short trips on the
  1,000,000-cell grid on 1 and 8 threads;
- beside them the C++ figures of the same run (fullQuery/<level> and locate/<level> from the
  C++ benchmark executable, PATHLOOM_BENCH_BIN, default build-bench/bench/pathloom_bench), so
  that getPath's Python layer and the batches are given as ratios to the C++ work.

Each figure is the median of 5 timed passes after one untimed warm-up pass; for getPath and
closestCell the fastest pass is shown as well.

The module is imported from PATHLOOM_MODULE_DIR (default: build-bench beside this folder);
the level meshes are read from PATHLOOM_MESH_DIR (default: ../shared/meshes beside the
repository). Without the meshes the level benchmarks are skipped with a message.
"""
import argparse
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(Path(os.environ.get("PATHLOOM_MODULE_DIR", REPO / "build-bench")).resolve()))
import pathloom  # noqa: E402
import pathloom_ext  # noqa: E402

BENCH_BIN = Path(os.environ.get("PATHLOOM_BENCH_BIN", REPO / "build-bench" / "bench" / "pathloom_bench"))

LEVELS = ("dungeon", "nav_test", "undulating")
PASSES = 5
GRID_ROWS, GRID_COLS = 500, 1000  # 2 * 500 * 1000 = 1,000,000 cells


def mesh_dir():
    path = Path(os.environ.get("PATHLOOM_MESH_DIR", REPO.parent / "shared" / "meshes"))
    return path if path.is_dir() else None


def read_obj(path):
    vertices, triangles = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "v":
                vertices.append(tuple(float(x) for x in fields[1:4]))
            elif fields[0] == "f":
                triangles.append(tuple(int(i) - 1 for i in fields[1:4]))
    return vertices, triangles


def read_queries(path):
    with open(path) as f:
        return [tuple(float(x) for x in line.split()) for line in f if line.strip()]


def pass_seconds(run):
    """Median and fastest of the timed passes; on a busy machine the fastest pass is the one
    least disturbed by other work."""
    run()  # warm-up
    times = []
    for _ in range(PASSES):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times), min(times)


def median_pass_seconds(run):
    return pass_seconds(run)[0]


def located_cell_pairs(mesh, cell_count, pairs):
    """The cell indices pathloom locates each query's two points in (cells told apart by centre)."""
    index_of = {}
    for i in range(cell_count):
        centre = mesh.getCell(i)
        index_of[(centre.x, centre.y, centre.z)] = i
    cell_pairs = []
    for a, b in pairs:
        ca, cb = mesh.closestCell(a), mesh.closestCell(b)
        cell_pairs.append((index_of[(ca.x, ca.y, ca.z)], index_of[(cb.x, cb.y, cb.z)]))
    return cell_pairs


def cell_graph(vertices, triangles):
    """networkx graph of the cells: an edge wherever two cells share a side exactly."""
    import networkx as nx

    graph = nx.Graph()
    centroids = []
    for i, tri in enumerate(triangles):
        c = tuple(sum(vertices[k][axis] for k in tri) / 3.0 for axis in range(3))
        centroids.append(c)
        graph.add_node(i, pos=c)
    sides = {}
    for i, tri in enumerate(triangles):
        for s in range(3):
            key = frozenset((vertices[tri[s]], vertices[tri[(s + 1) % 3]]))
            sides.setdefault(key, []).append(i)
    for cells in sides.values():
        for a in cells:
            for b in cells:
                if a < b:
                    graph.add_edge(a, b, weight=math.dist(centroids[a], centroids[b]))
    return graph, centroids


def numpy_locator(vertices, triangles):
    """Point location as a Python user would write it with numpy: the cells whose ground
    triangle holds the point (edges included, either winding), the one whose plane is nearest
    in height; else the cell with the nearest centroid."""
    import numpy as np

    corners = np.array([[vertices[k] for k in tri] for tri in triangles], dtype=np.float64)
    p0, p1, p2 = corners[:, 0, :], corners[:, 1, :], corners[:, 2, :]
    normal = np.cross(p1 - p0, p2 - p0)
    centroids = corners.mean(axis=1)

    def side(a, b, x, y):
        return (b[:, 0] - a[:, 0]) * (y - a[:, 1]) - (b[:, 1] - a[:, 1]) * (x - a[:, 0])

    def locate(p):
        x, y, z = p
        s0, s1, s2 = side(p0, p1, x, y), side(p1, p2, x, y), side(p2, p0, x, y)
        inside = ((s0 <= 0) & (s1 <= 0) & (s2 <= 0)) | ((s0 >= 0) & (s1 >= 0) & (s2 >= 0))
        if inside.any():
            with np.errstate(divide="ignore", invalid="ignore"):
                height = p0[:, 2] - (normal[:, 0] * (x - p0[:, 0]) + normal[:, 1] * (y - p0[:, 1])) / normal[:, 2]
            gap = np.where(inside, np.abs(height - z), np.inf)
            return int(np.argmin(gap))
        return int(np.argmin(((centroids - np.array(p)) ** 2).sum(axis=1)))

    return locate


def cpp_figures(name):
    """Median µs of the C++ full query per pair and of point location per point on one level,
    measured now by the C++ benchmark executable; None when it is not built."""
    if not BENCH_BIN.is_file():
        return None
    run = subprocess.run(
        [str(BENCH_BIN), f"--benchmark_filter=^(fullQuery|locate)/{name}$", "--benchmark_format=json",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        capture_output=True, text=True, check=True, env=dict(os.environ, PATHLOOM_MESH_DIR=str(mesh_dir())))
    figures = {}
    for entry in json.loads(run.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            scale = {"us": 1.0, "ns": 1e-3}[entry["time_unit"]]
            figures[entry["run_name"].split("/")[0]] = entry["real_time"] * scale
    return figures


def batch_seconds(run, threads):
    before = pathloom_ext.threadCount()
    pathloom_ext.setThreadCount(threads)
    try:
        return pass_seconds(run)
    finally:
        pathloom_ext.setThreadCount(before)


def ext_level_line(mesh, queries, cpp):
    """pathloom_ext's batches over one level's pairs and points, as µs per pair / point."""
    import numpy as np

    table = np.array(queries, dtype=np.float32)
    starts, ends = table[:, :3], table[:, 3:]
    points = np.ascontiguousarray(table.reshape(-1, 3))
    query = pathloom_ext.NavQuery(mesh)
    one = batch_seconds(lambda: query.getPathBatch(starts, ends), 1)[0] / len(starts) * 1e6
    eight = batch_seconds(lambda: query.getPathBatch(starts, ends), 8)[0] / len(starts) * 1e6
    located = batch_seconds(lambda: query.closestPointBatch(points), 1)[0] / len(points) * 1e6
    line = (f"{'':11s} pathloom_ext getPathBatch {one:6.2f} us/pair (1 thread), {eight:6.3f} us/pair "
            f"(8 threads) = {one / eight:4.1f} x;  closestPointBatch {located * 1e3:5.0f} ns/point")
    if cpp:
        line += (f"\n{'':11s} vs C++ of this run: getPathBatch 1 thread / fullQuery {one / cpp['fullQuery']:5.2f} x, "
                 f"closestPointBatch / locate {located / cpp['locate']:5.2f} x")
    return line


def level_benchmarks(directory, with_networkx):
    print(f"cores this process may use: {len(os.sched_getaffinity(0))}; load average "
          f"{open('/proc/loadavg').read().split()[:3]}")
    for name in LEVELS:
        vertices, triangles = read_obj(directory / f"{name}.obj")
        queries = read_queries(directory / f"{name}.queries.txt")
        mesh = pathloom.NavMesh()
        corners = [pathloom.NavVec3(*v) for v in vertices]
        for i, j, k in triangles:
            mesh.addCell(corners[i], corners[j], corners[k])
        mesh.link()
        pairs = [(pathloom.NavVec3(*q[:3]), pathloom.NavVec3(*q[3:])) for q in queries]
        points = [p for pair in pairs for p in pair]

        def run_paths():
            get_path = mesh.getPath
            for a, b in pairs:
                get_path(a, b)

        def run_closest():
            closest = mesh.closestCell
            for p in points:
                closest(p)

        path_median, path_fastest = (t / len(pairs) * 1e6 for t in pass_seconds(run_paths))
        closest_median, closest_fastest = (t / len(points) * 1e6 for t in pass_seconds(run_closest))
        kept = sum(len(mesh.getPath(a, b)) for a, b in pairs) / len(pairs)
        path_us = path_median

        line = (f"{name:11s} getPath {path_median:6.2f} us/query (fastest pass {path_fastest:6.2f}; "
                f"{kept:.2f} points)  closestCell {closest_median:5.3f} us/point (fastest {closest_fastest:5.3f})")
        cpp = cpp_figures(name)
        if cpp:
            line += (f"\n{'':11s} C++ fullQuery {cpp['fullQuery']:6.2f} us, locate {cpp['locate'] * 1e3:4.0f} ns "
                     f"(this run): getPath / fullQuery {path_us / cpp['fullQuery']:5.2f} x, Python layer "
                     f"{path_us - cpp['fullQuery']:5.2f} us/query")
        else:
            line += f"\n{'':11s} C++ figures skipped: {BENCH_BIN} not built"
        line += "\n" + ext_level_line(mesh, queries, cpp)
        if not with_networkx:
            print(line)
            continue
        try:
            import networkx as nx
        except ImportError:
            print(line + "  networkx: not installed (Debian python3-networkx)")
            continue
        graph, centroids = cell_graph(vertices, triangles)
        cell_pairs = located_cell_pairs(mesh, len(triangles), pairs)

        def heuristic(u, v):
            return math.dist(centroids[u], centroids[v])

        def run_networkx():
            for s, e in cell_pairs:
                try:
                    nx.astar_path(graph, s, e, heuristic=heuristic, weight="weight")
                except nx.NetworkXNoPath:
                    pass

        locate = numpy_locator(vertices, triangles)
        point_pairs = [(q[:3], q[3:]) for q in queries]

        def run_networkx_route():
            # The whole query the Python way: locate both points with numpy, then A*.
            for a, b in point_pairs:
                try:
                    nx.astar_path(graph, locate(a), locate(b), heuristic=heuristic, weight="weight")
                except nx.NetworkXNoPath:
                    pass

        # networkx is slow: one warm-up and the timed passes over the first 2,000 pairs.
        cell_pairs = cell_pairs[:2000]
        point_pairs = point_pairs[:2000]
        nx_us = median_pass_seconds(run_networkx) / len(cell_pairs) * 1e6
        route_us = median_pass_seconds(run_networkx_route) / len(point_pairs) * 1e6
        print(line)
        print(f"{'':11s} networkx A* alone {nx_us:7.1f} us/query = {nx_us / path_us:5.1f} x getPath;  "
              f"numpy location + networkx A* {route_us:7.1f} us/query = {route_us / path_us:5.1f} x getPath")


def networkx_grid_benchmark(rows, cols, pair_count):
    """getPath against networkx A* on a larger generated grid, where the search dominates."""
    import random

    try:
        import networkx as nx
    except ImportError:
        print("networkx grid comparison skipped: networkx not installed (Debian python3-networkx)")
        return
    vertices, triangles, index = [], [], {}
    for y in range(rows + 1):
        for x in range(cols + 1):
            index[(x, y)] = len(vertices)
            vertices.append((float(x), float(y), 0.25 * math.sin(0.37 * x) + 0.25 * math.cos(0.23 * y)))
    for y in range(rows):
        for x in range(cols):
            triangles.append((index[(x, y)], index[(x, y + 1)], index[(x + 1, y + 1)]))
            triangles.append((index[(x, y)], index[(x + 1, y + 1)], index[(x + 1, y)]))
    mesh = pathloom.NavMesh()
    corners = [pathloom.NavVec3(*v) for v in vertices]
    for i, j, k in triangles:
        mesh.addCell(corners[i], corners[j], corners[k])
    mesh.link()
    rng = random.Random(5)
    pairs = [(pathloom.NavVec3(rng.uniform(0, cols), rng.uniform(0, rows), 0.1),
              pathloom.NavVec3(rng.uniform(0, cols), rng.uniform(0, rows), 0.1)) for _ in range(pair_count)]
    graph, centroids = cell_graph(vertices, triangles)
    cell_pairs = located_cell_pairs(mesh, len(triangles), pairs)

    def heuristic(u, v):
        return math.dist(centroids[u], centroids[v])

    def run_paths():
        for a, b in pairs:
            mesh.getPath(a, b)

    def run_networkx():
        for s, e in cell_pairs:
            nx.astar_path(graph, s, e, heuristic=heuristic, weight="weight")

    path_us = median_pass_seconds(run_paths) / len(pairs) * 1e6
    nx_us = median_pass_seconds(run_networkx) / len(pairs) * 1e6
    print(f"grid {len(triangles):,} cells: getPath {path_us:8.1f} us/query, networkx A* alone "
          f"{nx_us:9.1f} us/query = {nx_us / path_us:6.1f} x getPath")


def grid_benchmark():
    rows, cols = GRID_ROWS, GRID_COLS
    corners = [[pathloom.NavVec3(float(x), float(y), 0.25 * math.sin(0.37 * x) + 0.25 * math.cos(0.23 * y))
                for x in range(cols + 1)] for y in range(rows + 1)]
    rss_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    mesh = pathloom.NavMesh()
    add = mesh.addCell
    start = time.perf_counter()
    for y in range(rows):
        low, high = corners[y], corners[y + 1]
        for x in range(cols):
            add(low[x], high[x], high[x + 1])
            add(low[x], high[x + 1], low[x + 1])
    added = time.perf_counter()
    mesh.link()
    linked = time.perf_counter()
    mesh.closestCell(pathloom.NavVec3(0.5, 0.5, 0.0))  # point location prepares its grid here
    located = time.perf_counter()
    rss_after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    cells = 2 * rows * cols
    print(f"grid {cells:,} cells: addCell {(added - start):.2f} s ({(added - start) / cells * 1e6:.2f} us/cell), "
          f"link {(linked - added):.3f} s, first closestCell {(located - linked) * 1e3:.0f} ms, "
          f"peak RSS growth {(rss_after - rss_before) * 1024 / cells:.0f} bytes/cell")
    grid_batch_benchmark(mesh, rows, cols)
    add_cells_benchmark(rows, cols)


def add_cells_benchmark(rows, cols):
    """pathloom_ext.addCells of the same grid from numpy arrays, on 1 and 8 threads; each figure
    the fastest of PASSES fresh meshes (the call includes checking every triangle)."""
    import numpy as np

    xs, ys = np.meshgrid(np.arange(cols + 1, dtype=np.float64), np.arange(rows + 1, dtype=np.float64))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), 0.25 * np.sin(0.37 * xs.ravel()) + 0.25 * np.cos(0.23 * ys.ravel())])
    x, y = np.meshgrid(np.arange(cols), np.arange(rows))
    low, high = (y * (cols + 1) + x).ravel(), ((y + 1) * (cols + 1) + x).ravel()
    triangles = np.empty((2 * low.size, 3), dtype=np.int32)
    triangles[0::2] = np.column_stack([low, high, high + 1])
    triangles[1::2] = np.column_stack([low, high + 1, low + 1])
    figures = []
    for threads in (1, 8):
        before = pathloom_ext.threadCount()
        pathloom_ext.setThreadCount(threads)
        best = math.inf
        for _ in range(PASSES):
            mesh = pathloom.NavMesh()
            start = time.perf_counter()
            pathloom_ext.addCells(mesh, vertices, triangles)
            best = min(best, time.perf_counter() - start)
            del mesh
        pathloom_ext.setThreadCount(before)
        figures.append(best)
    print(f"grid {len(triangles):,} triangles: addCells {figures[0]:.3f} s on 1 thread, "
          f"{figures[1]:.3f} s on 8 threads (fastest of {PASSES})")


def grid_batch_benchmark(mesh, rows, cols, pair_count=100_000, reach=12.0):
    """getPathBatch over short trips (each end within `reach` of its start in x and y) spread
    over the whole grid, on 1 and 8 threads."""
    import numpy as np

    rng = np.random.default_rng(31)
    starts = np.column_stack([rng.uniform(0, cols, pair_count), rng.uniform(0, rows, pair_count),
                              np.full(pair_count, 0.1)])
    ends = starts + np.column_stack([rng.uniform(-reach, reach, (pair_count, 2)), np.zeros(pair_count)])
    ends[:, 0] = np.clip(ends[:, 0], 0.01, cols - 0.01)
    ends[:, 1] = np.clip(ends[:, 1], 0.01, rows - 0.01)
    query = pathloom_ext.NavQuery(mesh)
    one = batch_seconds(lambda: query.getPathBatch(starts, ends), 1)[0]
    eight = batch_seconds(lambda: query.getPathBatch(starts, ends), 8)[0]
    print(f"grid {2 * rows * cols:,} cells, {pair_count:,} pairs: getPathBatch {one:.2f} s on 1 thread "
          f"({one / pair_count * 1e6:.1f} us/pair), {eight:.2f} s on 8 threads = {one / eight:.1f} x")


# --- single calls of pathloom_ext, against another build of the modules

SINGLE_PAIRS = 1000  # pairs per level for the searches; closestPoint and the like take both ends
PAIR_CALLS = ("getPath", "findPath", "shortestPath", "distance", "hasLineOfSight", "moveAlongSurface",
              "NavCrowd.setTarget")
UPDATES = 200


def single_call_runs(directory):
    """Per level and call, (one pass of calls, the number of calls in it): every pathloom_ext
    single call, called the way both 0.2 and later take them (NavVec3 points, by position), over
    the first SINGLE_PAIRS pairs whose ends every call can place. Where the build has them, also
    closestPoint with a tuple and with a numpy (3,) array for its point."""
    import numpy as np

    V = pathloom.NavVec3
    levels = {}
    for name in LEVELS:
        vertices, triangles = read_obj(directory / f"{name}.obj")
        queries = read_queries(directory / f"{name}.queries.txt")
        mesh = pathloom.NavMesh()
        pathloom_ext.addCells(mesh, np.array(vertices, dtype=np.float64), np.array(triangles, dtype=np.int64))
        mesh.link()
        query = pathloom_ext.NavQuery(mesh)
        pairs = []
        for q in queries:
            a, b = V(*q[:3]), V(*q[3:])
            try:
                query.findPath(a, b)
                query.getPath(a, b)
                query.moveAlongSurface(a, b)
                query.randomPointNear(a)
            except RuntimeError:
                continue
            pairs.append((a, b))
            if len(pairs) == SINGLE_PAIRS:
                break
        points = [p for pair in pairs for p in pair]
        crowd = pathloom_ext.NavCrowd(mesh)
        agents = [crowd.addAgent(a, 0.3, 1.2) for a, _ in pairs[:50]]
        for agent, (_, b) in zip(agents, pairs[:50]):
            crowd.setTarget(agent, b)
        crowd.update(0.1)
        ids = [agents[k % len(agents)] for k in range(len(points))]
        runs = {
            "closestPoint": lambda query=query: [query.closestPoint(p) for p in points],
            "islandOf": lambda query=query: [query.islandOf(p) for p in points],
            "randomPointNear": lambda query=query: [query.randomPointNear(p) for p in points],
            "randomPoint": lambda query=query: [query.randomPoint() for _ in points],
            "seed": lambda query=query: [query.seed(k) for k in range(len(points))],
            "getPath": lambda query=query: [query.getPath(a, b) for a, b in pairs],
            "findPath": lambda query=query: [query.findPath(a, b) for a, b in pairs],
            "shortestPath": lambda query=query: [query.shortestPath(a, b) for a, b in pairs],
            "distance": lambda query=query: [query.distance(a, b) for a, b in pairs],
            "hasLineOfSight": lambda query=query: [query.hasLineOfSight(a, b) for a, b in pairs],
            "moveAlongSurface": lambda query=query: [query.moveAlongSurface(a, b) for a, b in pairs],
            "NavCrowd.getPos": lambda crowd=crowd: [crowd.getPos(i) for i in ids],
            "NavCrowd.getVelocity": lambda crowd=crowd: [crowd.getVelocity(i) for i in ids],
            "NavCrowd.agentState": lambda crowd=crowd: [crowd.agentState(i) for i in ids],
            "NavCrowd.setTarget": lambda crowd=crowd: [crowd.setTarget(agents[k % len(agents)], b)
                                                       for k, (_, b) in enumerate(pairs)],
            "NavCrowd.update (50 agents)": lambda crowd=crowd: [crowd.update(0.001) for _ in range(UPDATES)],
        }
        if hasattr(pathloom_ext, "NavMesh"):
            tuples = [(p.x, p.y, p.z) for p in points]
            arrays = [np.array(t, dtype=np.float32) for t in tuples]
            runs["closestPoint (tuple)"] = lambda query=query: [query.closestPoint(t) for t in tuples]
            runs["closestPoint ((3,) array)"] = lambda query=query: [query.closestPoint(t) for t in arrays]
        levels[name] = {
            label: (run, UPDATES if label.startswith("NavCrowd.update") else
                    len(pairs) if label in PAIR_CALLS else len(points))
            for label, run in runs.items()
        }
    return levels


def single_call_worker(directory):
    """Answers lines "level<TAB>call" on stdin with the processor microseconds per call of one pass."""
    import json

    levels = single_call_runs(directory)
    for runs in levels.values():
        for run, _ in runs.values():
            run()  # warm-up
    print(json.dumps({name: list(runs) for name, runs in levels.items()}), flush=True)
    for line in sys.stdin:
        name, label = line.rstrip("\n").split("\t")
        run, calls = levels[name][label]
        # The thread's processor time: on a machine other jobs load, the time the scheduler gives
        # to them is not counted, only the work of this pass.
        started = time.thread_time()
        run()
        print((time.thread_time() - started) / calls * 1e6, flush=True)


def compare_single_calls(directory, base_dir, rounds):
    """Two workers, one per build, time the same pass in turn (the first to go alternating), so
    that both see the same load; per call the median and the fastest of `rounds` passes each,
    and the ratio of this build's median to the other's."""
    import json

    here = Path(os.environ.get("PATHLOOM_MODULE_DIR", REPO / "build-bench")).resolve()
    workers = {}
    for key, folder in (("base", base_dir), ("this", here)):
        env = dict(os.environ, PATHLOOM_MODULE_DIR=str(folder), PATHLOOM_MESH_DIR=str(directory))
        workers[key] = subprocess.Popen([sys.executable, __file__, "--single-call-worker"], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    labels = {key: json.loads(w.stdout.readline()) for key, w in workers.items()}
    times = {key: {} for key in workers}
    load_before = open("/proc/loadavg").read().split()[:3]
    for r in range(rounds):
        for name in LEVELS:
            for label in labels["this"][name]:
                order = ("base", "this") if r % 2 == 0 else ("this", "base")
                for key in order:
                    if label not in labels[key][name]:
                        continue
                    workers[key].stdin.write(f"{name}\t{label}\n")
                    workers[key].stdin.flush()
                    times[key].setdefault((name, label), []).append(float(workers[key].stdout.readline()))
    for w in workers.values():
        w.stdin.close()
        w.wait()
    print(f"single calls, processor us per call: median (fastest) of {rounds} passes per build, the two builds "
          f"taking turns; base {base_dir}, this {here}; load average before {load_before}, after "
          f"{open('/proc/loadavg').read().split()[:3]}")
    for name in LEVELS:
        print(f"{name}:")
        for label in labels["this"][name]:
            now = times["this"][(name, label)]
            text = f"  {label:28s} "
            if (name, label) in times["base"]:
                before = times["base"][(name, label)]
                text += (f"{statistics.median(before):8.3f} ({min(before):7.3f}) -> "
                         f"{statistics.median(now):8.3f} ({min(now):7.3f})   "
                         f"{statistics.median(now) / statistics.median(before):5.2f} x")
            else:
                text += f"{'':19s}    {statistics.median(now):8.3f} ({min(now):7.3f})   (this build only)"
            print(text)


def main():
    parser = argparse.ArgumentParser(description="pathloom's Python benchmarks")
    parser.add_argument("--no-grid", action="store_true", help="leave out the 1,000,000-cell grid")
    parser.add_argument("--no-networkx", action="store_true", help="leave out the networkx comparison")
    parser.add_argument("--single-call-worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--compare-single-calls", metavar="MODULE_DIR", type=Path,
                        help="only compare the single calls with the modules built in MODULE_DIR")
    parser.add_argument("--rounds", type=int, default=31,
                        help="timed passes per call and build (with --compare-single-calls)")
    args = parser.parse_args()
    if args.single_call_worker or args.compare_single_calls:
        directory = mesh_dir()
        if directory is None:
            sys.exit("no shared mesh folder (set PATHLOOM_MESH_DIR or put the meshes in ../shared/meshes)")
        if args.single_call_worker:
            single_call_worker(directory)
        else:
            compare_single_calls(directory, args.compare_single_calls.resolve(), args.rounds)
        return
    print(f"pathloom from {pathloom.__file__}")
    directory = mesh_dir()
    if directory is None:
        print("level benchmarks skipped: no shared mesh folder "
              "(set PATHLOOM_MESH_DIR or put the meshes in ../shared/meshes)")
    else:
        level_benchmarks(directory, not args.no_networkx)
    if not args.no_networkx:
        networkx_grid_benchmark(50, 100, 100)
    if not args.no_grid:
        grid_benchmark()


if __name__ == "__main__":
    main()
