#!/usr/bin/env python3
"""The pathloom demo: a two-floor level built in code, paths across it and an agent walking one.

The level goes in as vertex and triangle arrays (pathloom_ext.addCells); its walls are read
back from NavQuery.cellArrays. Each query is answered twice: by the compact core's getPath
(side midpoints kept where no line of sight skips them) and by NavQuery.findPath (the
string-pulled path a character walks), and both are drawn.

The level is a grid of square tiles, each split into two clockwise triangles. Four rooms
on the ground floor hang together by corridors; a ramp climbs from the east room to an upper
floor with two more rooms. Pillars (missing tiles) give the paths corners to go round.

Every corner is computed once from its whole grid coordinates, so two tiles that meet share
bit-identical corners: that is what lets `link` join them. Corners on a wall sit exactly on
the grid (whole numbers times a power of two). The inner corners are nudged by a fixed amount
each, rounded to a 32-bit float once: on an exact grid every side midpoint lies exactly on
its side line, such a midpoint is never in sight, and the paths would keep every waypoint
(`--exact` shows that level).

Run it with `bash tools/demo.sh` (which builds the module first), or with the module's build
folder on PYTHONPATH: `PYTHONPATH=build python3 examples/demo.py [--out picture.png]`.
"""
import argparse
import math
import random
import struct
import sys
import time
from pathlib import Path

import numpy as np

import pathloom
import pathloom_ext

REPO = Path(__file__).resolve().parents[1]

# World units per grid step: a power of two, so every corner is an exact float.
TILE = 0.5
# Height of the upper floor above the ground floor, in world units.
UPPER_Z = 3.0
# The ramp runs along x over these grid columns, from the ground floor up to the upper floor.
RAMP_X0, RAMP_X1 = 52, 64
RAMP_Y0, RAMP_Y1 = 30, 34
# Time step handed to update; after link the agent hops one waypoint per update whatever it is.
DT = 1.0 / 30.0
# Largest nudge of an inner corner, in grid steps.
NUDGE = 0.18
# An agent that has not stopped after this many updates is reported as stuck.
MAX_STEPS = 10000

# Rectangles of tiles, (x0, y0, x1, y1) in grid steps, x1 and y1 exclusive.
ROOMS = {
    "A": (0, 0, 20, 16),
    "B": (30, 0, 50, 14),
    "C": (0, 26, 18, 44),
    "D": (28, 24, 52, 44),
    "E": (64, 20, 84, 44),   # upper floor
    "F": (64, -8, 86, 8),    # upper floor
}
CORRIDORS = [
    (20, 6, 30, 9),     # A - B
    (8, 16, 11, 26),    # A - C
    (40, 14, 43, 24),   # B - D
    (18, 34, 28, 37),   # C - D
    (72, 8, 75, 20),    # E - F, upper floor
]
RAMP = (RAMP_X0, RAMP_Y0, RAMP_X1, RAMP_Y1)
# Tiles left out inside the rooms: pillars, each (x0, y0, x1, y1).
PILLARS = [
    (8, 5, 11, 11),
    (36, 3, 38, 11),
    (34, 28, 37, 40), (42, 28, 45, 40),
    (7, 32, 12, 37),
    (70, 26, 78, 29), (70, 35, 78, 38),
    (68, -4, 80, 0),
]


def height(gx):
    """Height of the corner at grid column gx: ground, ramp or upper floor.

    The height depends on the column alone, so a corner shared by tiles of the ramp and
    of a floor gets one and the same value from each of them.
    """
    if gx <= RAMP_X0:
        return 0.0
    if gx >= RAMP_X1:
        return UPPER_Z
    return UPPER_Z * (gx - RAMP_X0) / (RAMP_X1 - RAMP_X0)


def f32(value):
    """The 32-bit float nearest value: what NavVec3 keeps of it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def corner(gx, gy, inner, nudge):
    """The corner at grid point (gx, gy); an inner corner moves by its own fixed nudge.

    The nudge is drawn from the grid point alone and rounded to a 32-bit float here, so
    every tile that has this corner gets the very same three floats. The height stays that
    of the grid column, so the ramp stays a ramp.
    """
    x, y = gx * TILE, gy * TILE
    if nudge and (gx, gy) in inner:
        draw = random.Random(f"{gx},{gy}")
        x = f32(x + draw.uniform(-nudge, nudge) * TILE)
        y = f32(y + draw.uniform(-nudge, nudge) * TILE)
    return (x, y, height(gx))


def clockwise(a, b, c):
    """The triangle with its corners in clockwise order seen with x right and y up."""
    area2 = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])
    return (a, b, c) if area2 < 0 else (a, c, b)


def tiles():
    """Every walkable tile, as its lower-left grid corner."""
    walk = set()
    for x0, y0, x1, y1 in list(ROOMS.values()) + CORRIDORS + [RAMP]:
        walk.update((x, y) for x in range(x0, x1) for y in range(y0, y1))
    for x0, y0, x1, y1 in PILLARS:
        walk.difference_update((x, y) for x in range(x0, x1) for y in range(y0, y1))
    return walk


def build_level(nudge=NUDGE):
    """The level's triangles, each three (x, y, z) corners in clockwise order."""
    walk = tiles()
    # A grid point is an inner corner when all four tiles around it are walkable.
    inner = {(gx, gy) for gx, gy in walk
             if {(gx - 1, gy - 1), (gx, gy - 1), (gx - 1, gy)} <= walk}
    triangles = []
    for gx, gy in sorted(walk):
        p00, p10 = corner(gx, gy, inner, nudge), corner(gx + 1, gy, inner, nudge)
        p01, p11 = corner(gx, gy + 1, inner, nudge), corner(gx + 1, gy + 1, inner, nudge)
        # Alternate the diagonal like a chequerboard, so that no direction is favoured.
        if (gx + gy) % 2 == 0:
            triangles += [clockwise(p00, p01, p10), clockwise(p10, p01, p11)]
        else:
            triangles += [clockwise(p00, p11, p10), clockwise(p00, p01, p11)]
    return triangles


def level_arrays(triangles):
    """The triangles as a vertex array and an index array, each corner stored once."""
    index = {}
    rows = [[index.setdefault(p, len(index)) for p in tri] for tri in triangles]
    vertices = np.array(list(index), dtype=np.float32)
    return vertices, np.array(rows, dtype=np.int32)


def walls_and_links(query):
    """The wall sides (their ground corners) and the number of sides two cells share, from the
    mesh's own cell arrays."""
    corners, links = query.cellArrays()
    cell, side = np.nonzero(links < 0)
    walls = np.stack([corners[cell, side, :2], corners[cell, (side + 1) % 3, :2]], axis=1)
    return walls, int(np.count_nonzero(links >= 0)) // 2


def floor_of(tri):
    zs = {p[2] for p in tri}
    if zs == {0.0}:
        return "ground"
    if zs == {UPPER_Z}:
        return "upper"
    return "ramp"


def room_point(name, fx, fy):
    """A point at the fractions (fx, fy) across a room, on the room's floor."""
    x0, y0, x1, y1 = ROOMS[name]
    gx = x0 + fx * (x1 - x0)
    gy = y0 + fy * (y1 - y0)
    return (gx * TILE, gy * TILE, height(math.floor(gx)))


# The getPath queries: (label, from, to).
QUERIES = [
    ("A to B", room_point("A", 0.2, 0.3), room_point("B", 0.8, 0.5)),
    ("A to D", room_point("A", 0.7, 0.9), room_point("D", 0.5, 0.5)),
    ("C to B", room_point("C", 0.3, 0.8), room_point("B", 0.3, 0.2)),
    ("A to F, up the ramp", room_point("A", 0.1, 0.1), room_point("F", 0.3, 0.4)),
    ("D to E, up the ramp", room_point("D", 0.2, 0.8), room_point("E", 0.5, 0.5)),
]
# Where the default agent is sent. One trip only: in hop mode the agent never changes its cell
# (it lands on waypoints without walking the mesh), so a second goto would plan from the cell
# that link put it on, not from where it stands.
GOAL = room_point("C", 0.8, 0.8)


def vec(p):
    return pathloom.NavVec3(*p)


def xyz(v):
    return (v.x, v.y, v.z)


def length(points):
    return sum(math.dist(p, q) for p, q in zip(points, points[1:]))


def fmt(p):
    return "(" + ", ".join(f"{c:.2f}" for c in p) + ")"


def walk(mesh, goal, trail):
    """Sends the default agent to goal and updates it until it stops.

    Returns the route `goto` reported and the number of updates; every position is appended
    to trail.
    """
    route = mesh.goto(vec(goal))
    steps = 0
    while mesh.isActive() and steps < MAX_STEPS:
        trail.append(xyz(mesh.update(DT)))
        steps += 1
    return route, steps


def draw(out, triangles, walls, paths, trail, goal):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection, PolyCollection
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    fill = {"ground": "#dfe7ef", "ramp": "#f3dca8", "upper": "#f6c4a0"}
    fig, ax = plt.subplots(figsize=(15, 9), dpi=100)
    ax.add_collection(PolyCollection(
        [[p[:2] for p in tri] for tri in triangles],
        facecolors=[fill[floor_of(tri)] for tri in triangles],
        edgecolors="#9aa8b5", linewidths=0.25))
    ax.add_collection(LineCollection(walls, colors="#1d2733", linewidths=2.2))

    colours = ["#1f77b4", "#2ca02c", "#9467bd", "#d62728", "#17becf"]
    for (label, points, pulled), colour in zip(paths, colours):
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        ax.plot(xs, ys, ":o", color=colour, lw=1.2, ms=2.5, label=f"getPath {label}", zorder=4)
        ax.plot([p[0] for p in pulled], [p[1] for p in pulled], "-", color=colour, lw=2.4,
                label=f"findPath {label}", zorder=4)
        ax.plot(xs[0], ys[0], "s", color=colour, ms=8, mec="black", mew=0.8, zorder=4)
        ax.plot(xs[-1], ys[-1], "*", color=colour, ms=14, mec="black", mew=0.8, zorder=4)

    tx, ty = [p[0] for p in trail], [p[1] for p in trail]
    # The trail on top of the paths, with a white edge so that it stands out where they meet.
    ax.plot(tx, ty, "-", color="white", lw=5, zorder=5)
    ax.plot(tx, ty, "--", color="#e6550d", lw=2.6, label="agent trail (one dot per update)",
            zorder=6)
    ax.plot(tx, ty, "o", color="#e6550d", ms=5, mec="black", mew=0.5, zorder=6)
    ax.plot(tx[0], ty[0], "o", color="#e6550d", ms=13, mec="black", mew=1.2, zorder=6)
    ax.annotate("agent start", (tx[0], ty[0]), xytext=(8, 8), textcoords="offset points",
                fontsize=10, color="#7f2704", weight="bold")
    ax.plot(goal[0], goal[1], "X", color="#e6550d", ms=12, mec="black", mew=1.0, zorder=7)
    ax.annotate("goto goal", goal[:2], xytext=(8, -14), textcoords="offset points",
                fontsize=10, color="#7f2704", weight="bold")

    for name, (x0, y0, x1, y1) in ROOMS.items():
        ax.text((x0 + x1) / 2 * TILE, y1 * TILE - 0.9, f"room {name}", ha="center",
                fontsize=11, color="#3b4b5c", weight="bold")
    ax.text((RAMP_X0 + RAMP_X1) / 2 * TILE, RAMP_Y1 * TILE + 0.3, "ramp up", ha="center",
            fontsize=10, color="#7a5a10", weight="bold")

    handles, _ = ax.get_legend_handles_labels()
    handles += [Patch(color=fill["ground"], label="ground floor (z = 0)"),
                Patch(color=fill["ramp"], label="ramp"),
                Patch(color=fill["upper"], label=f"upper floor (z = {UPPER_Z:g})"),
                Line2D([], [], color="#1d2733", lw=2.2, label="wall (side of one cell only)")]
    ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=9,
              frameon=False)
    ax.set_aspect("equal")
    ax.autoscale_view()
    ax.margins(0.02)
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_title(f"pathloom demo: {len(triangles)} cells (x right, y up, z the height); "
                 "squares = path starts, stars = path ends", fontsize=12)
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=REPO / "demo.png",
                        help="where to write the picture (default: demo.png in the repository)")
    parser.add_argument("--exact", action="store_true",
                        help="keep every corner on the grid (the paths then keep every waypoint)")
    args = parser.parse_args(argv)
    started = time.perf_counter()

    triangles = build_level(0.0 if args.exact else NUDGE)
    mesh = pathloom.NavMesh()
    count = pathloom_ext.addCells(mesh, *level_arrays(triangles))
    mesh.link()
    query = pathloom_ext.NavQuery(mesh)
    walls, shared = walls_and_links(query)
    floors = [floor_of(t) for t in triangles]
    print(f"cells: {count} ({floors.count('ground')} ground floor, {floors.count('ramp')} ramp,"
          f" {floors.count('upper')} upper floor)")
    print(f"links made: {shared} shared sides join two cells each; {len(walls)} walls")

    paths = []
    for label, a, b in QUERIES:
        points = [xyz(first) for first, _ in mesh.getPath(vec(a), vec(b))]
        status, pulled = query.findPath(a, b)
        pulled = [tuple(p) for p in pulled.tolist()]
        paths.append((label, points, pulled))
        print(f"path {label}: {fmt(a)} -> {fmt(b)}: {len(points)} points, "
              f"length {length(points):.2f} (straight line {math.dist(a, b):.2f})")
        print(f"  findPath ({status}): {len(pulled)} points, length {length(pulled):.2f}")

    trail = [xyz(mesh.getPos())]
    print(f"agent: starts at {fmt(trail[0])}, the centre of the cell link drew")
    route, steps = walk(mesh, GOAL, trail)
    state = "stopped" if not mesh.isActive() else "still active after the last update"
    print(f"agent: goto {fmt(GOAL)} gave {len(route)} waypoints; {steps} updates; "
          f"{state} at {fmt(trail[-1])}; trail length {length(trail):.2f}")

    args.out.parent.mkdir(parents=True, exist_ok=True)
    draw(args.out, triangles, walls, paths, trail, GOAL)
    print(f"picture: {args.out.resolve()}")
    print(f"done in {time.perf_counter() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
