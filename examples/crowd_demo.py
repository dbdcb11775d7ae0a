#!/usr/bin/env python3
"""A crowd crossing the demo level, written as an animated GIF.

Five groups of agents move on: round the ground floor from room to room (A to B, B to D,
D to C, C to A, so that each corridor carries one stream) and, on the upper floor, from room E
to room F. Each agent follows its string-pulled path at
its own speed, steers round the others and keeps off the walls (pathloom_ext.NavCrowd). The
picture shows the floors, the walls from NavQuery.cellArrays, and each agent as a disc of its
radius, coloured by its group; a faint tail shows where it came from.

    PYTHONPATH=build python3 examples/crowd_demo.py [--out crowd.gif] [--agents 300]
"""
import argparse
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo  # noqa: E402  (the level of the demo, built the same way)

import pathloom  # noqa: E402
import pathloom_ext  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
DT = 1.0 / 30.0
GROUPS = [  # (from room, to room, colour)
    ("A", "B", "#1f77b4"),
    ("B", "D", "#d62728"),
    ("D", "C", "#2ca02c"),
    ("C", "A", "#9467bd"),
    ("E", "F", "#ff7f0e"),
]


def on_open_floor(query, point, margin=0.6):
    """True when the point and its neighbours margin away in x and y all lie on the floor: a
    spot to stand on that leaves room to walk past it."""
    for dx, dy in ((0, 0), (margin, 0), (-margin, 0), (0, margin), (0, -margin)):
        probe = (point[0] + dx, point[1] + dy, point[2])
        placed, _ = query.closestPoint(probe)
        if (placed[0], placed[1]) != (np.float32(probe[0]), np.float32(probe[1])):
            return False
    return True


def spots(query, room, count, seed):
    """count points on a jittered lattice across a room, clear of its pillars and walls."""
    rng = np.random.default_rng(seed)
    for side in range(int(np.ceil(np.sqrt(count))), 40):
        grid = [(fx, fy) for fx in np.linspace(0.05, 0.95, side) for fy in np.linspace(0.05, 0.95, side)]
        points = [demo.room_point(room, fx + rng.uniform(-0.005, 0.005), fy + rng.uniform(-0.005, 0.005))
                  for fx, fy in grid]
        points = [p for p in points if on_open_floor(query, p)]
        if len(points) >= count:
            order = rng.permutation(len(points))[:count]
            return [points[k] for k in order]
    raise ValueError(f"room {room} has no room for {count} agents")


def build_crowd(agents):
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, *demo.level_arrays(demo.build_level()))
    mesh.link()
    crowd = pathloom_ext.NavCrowd(mesh)
    query = pathloom_ext.NavQuery(mesh)
    colours = []
    per_group = agents // len(GROUPS)
    for g, (start, goal, colour) in enumerate(GROUPS):
        starts, goals = spots(query, start, per_group, 2 * g), spots(query, goal, per_group, 2 * g + 1)
        for a, b in zip(starts, goals):
            placed, _ = query.closestPoint(a)
            agent = crowd.addAgent(placed, 0.22, 1.1 + 0.3 * ((len(colours) * 7) % 5) / 4)
            crowd.setTarget(agent, b)
            colours.append(colour)
    return mesh, crowd, query, colours


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=REPO / "crowd.gif")
    parser.add_argument("--agents", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=60.0, help="simulated time")
    parser.add_argument("--every", type=int, default=10, help="updates per frame")
    args = parser.parse_args(argv)
    started = time.perf_counter()

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.collections import EllipseCollection, LineCollection, PolyCollection
    from PIL import Image

    mesh, crowd, query, colours = build_crowd(args.agents)
    corners, links = query.cellArrays()
    cell, side = np.nonzero(links < 0)
    walls = np.stack([corners[cell, side, :2], corners[cell, (side + 1) % 3, :2]], axis=1)
    heights = corners[:, :, 2].mean(axis=1)
    fill = np.where(heights <= 0.0, "#dfe7ef", np.where(heights >= demo.UPPER_Z, "#f6c4a0", "#f3dca8"))

    fig, ax = plt.subplots(figsize=(9, 5.6), dpi=80)
    ax.add_collection(PolyCollection(corners[:, :, :2], facecolors=fill, edgecolors="none"))
    ax.add_collection(LineCollection(walls, colors="#1d2733", linewidths=1.4))
    ax.set_aspect("equal")
    ax.autoscale_view()
    ax.set_axis_off()
    fig.tight_layout()
    radius = 0.22
    discs = EllipseCollection(np.full(args.agents, 2 * radius), np.full(args.agents, 2 * radius),
                              np.zeros(args.agents), units="xy", offsets=np.zeros((len(colours), 2)),
                              offset_transform=ax.transData, facecolors=colours,
                              edgecolors="black", linewidths=0.3, zorder=3)
    ax.add_collection(discs)
    tails = LineCollection([], colors=colours, linewidths=0.8, alpha=0.5, zorder=2)
    ax.add_collection(tails)
    title = ax.set_title("", fontsize=10)

    frames, history = [], []
    steps = int(round(args.seconds / DT))
    for step in range(steps + 1):
        if step % args.every == 0:
            p = crowd.positions()
            history.append(p[:, :2].copy())
            discs.set_offsets(p[:, :2])
            recent = np.stack(history[-6:], axis=1)
            tails.set_segments(list(recent))
            states = [crowd.agentState(i) for i in crowd.agentIds()]
            title.set_text(f"pathloom_ext.NavCrowd: {len(colours)} agents, t = {step * DT:4.1f} s, "
                           f"{states.count('arrived')} arrived")
            fig.canvas.draw()
            frames.append(Image.frombuffer("RGBA", fig.canvas.get_width_height(),
                                           fig.canvas.buffer_rgba()).convert("RGB").quantize(64))
        crowd.update(DT)
    plt.close(fig)

    args.out.parent.mkdir(parents=True, exist_ok=True)
    frames[0].save(args.out, save_all=True, append_images=frames[1:], duration=int(1000 * DT * args.every),
                   loop=0, optimize=True)
    states = [crowd.agentState(i) for i in crowd.agentIds()]
    print(f"agents: {len(states)}; after {args.seconds:g} s: {states.count('arrived')} arrived, "
          f"{states.count('moving')} still moving")
    print(f"frames: {len(frames)} written to {args.out.resolve()}")
    print(f"done in {time.perf_counter() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
