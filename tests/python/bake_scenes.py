"""Level geometry for the bake tests, built the way exporters write it (z up, each face's
corners counter-clockwise seen from the side it faces), and the exact walkable region each
scene has by the definition, worked out with shapely from the scene's own shapes."""
import numpy as np
from shapely.geometry import Polygon, box as rectangle
from shapely.ops import unary_union


class Scene:
    """Triangles gathered face by face, and the shapes the oracle needs."""

    def __init__(self):
        self.vertices = []
        self.triangles = []

    def quad(self, a, b, c, d):
        """A flat four-cornered face a b c d, counter-clockwise seen from the side it faces."""
        base = len(self.vertices)
        self.vertices += [a, b, c, d]
        self.triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]

    def floor(self, x0, y0, x1, y1, z=0.0, pieces=1):
        """A floor facing up, split into pieces x pieces quads as a modeller might leave it."""
        xs, ys = np.linspace(x0, x1, pieces + 1), np.linspace(y0, y1, pieces + 1)
        for i in range(pieces):
            for j in range(pieces):
                self.quad((xs[i], ys[j], z), (xs[i + 1], ys[j], z), (xs[i + 1], ys[j + 1], z), (xs[i], ys[j + 1], z))

    def box(self, x0, y0, z0, x1, y1, z1):
        """A closed box: its top faces up, its bottom down and its sides outwards."""
        p = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
             (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
        for a, b, c, d in ((4, 5, 6, 7), (3, 2, 1, 0), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)):
            self.quad(p[a], p[b], p[c], p[d])

    def ramp(self, x0, x1, y0, y1, z0, z1):
        """A plane rising along x from height z0 at x0 to z1 at x1, facing up."""
        self.quad((x0, y0, z0), (x1, y0, z1), (x1, y1, z1), (x0, y1, z0))

    def arrays(self):
        return np.array(self.vertices, dtype=np.float64), np.array(self.triangles, dtype=np.int64)


def region_of(corners):
    """The union in the ground plane of cells given as (N, 3, 3) corners."""
    if len(corners) == 0:
        return Polygon()
    return unary_union([Polygon(c[:, :2]) for c in corners]).buffer(0)


def floor_with_boxes(seed, radius, size=12.0, count=4):
    """A size x size floor with count closed boxes of random size, all taller than any climb:
    the scene, the exact walkable floor (the floor shrunk by the radius minus the boxes grown
    by it), and the exact tops of the boxes (each shrunk by the radius) with their heights."""
    rng = np.random.default_rng(seed)
    scene = Scene()
    scene.floor(0, 0, size, size, pieces=int(rng.integers(1, 4)))
    footprints, tops = [], []
    for _ in range(count):
        w, d = rng.uniform(0.6, 4.0, size=2)
        x, y = rng.uniform(0.5, size - 0.5 - w), rng.uniform(0.5, size - 0.5 - d)
        h = rng.uniform(1.5, 3.0)
        scene.box(x, y, 0.0, x + w, y + d, h)
        footprints.append(rectangle(x, y, x + w, y + d))
        tops.append((rectangle(x, y, x + w, y + d).buffer(-radius, join_style=2), h))
    floor = rectangle(0, 0, size, size).buffer(-radius, join_style=2)
    walkable = floor.difference(unary_union(footprints).buffer(radius))
    # A box standing on another's top is part of neither top.
    top_regions = []
    for k, (top, h) in enumerate(tops):
        higher = [footprints[j].buffer(radius) for j, (_, hj) in enumerate(tops) if j != k and hj >= h - 1e-9]
        lower = [footprints[j] for j, (_, hj) in enumerate(tops) if j != k and hj < h]
        region = top.difference(unary_union(higher)) if higher else top
        # Where a lower box meets this one, its top is not a drop but a wall; keep it simple:
        # the oracle only judges tops no other box touches.
        touched = any(footprints[k].intersects(f) for f in lower) or any(
            footprints[k].intersects(footprints[j]) for j, (_, hj) in enumerate(tops) if j != k and hj >= h - 1e-9)
        top_regions.append((region, h, touched))
    return scene, walkable, top_regions
