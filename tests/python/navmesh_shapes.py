"""Small named meshes for the NavMesh tests, with the geometry worked out in the comments,
plus helpers for 32-bit float arithmetic and for the C library's rand().

Every mesh is a list of triangles, each three (x, y, z) corners in the order they are given
to addCell. All cells run clockwise with x right and y up (the winding that has an
interior), except those of COUNTER_CLOCKWISE.
"""
import ctypes
import struct

# The process's C library: the module draws its random cells from this same rand().
_LIBC = ctypes.CDLL(None)
_LIBC.rand.restype = ctypes.c_int
_LIBC.srand.argtypes = [ctypes.c_uint]


def srand(seed):
    _LIBC.srand(seed)


def rand():
    return _LIBC.rand()


def seed_drawing(index, count):
    """A seed whose first rand() picks cell `index` out of `count` cells."""
    for seed in range(1, 100000):
        srand(seed)
        if rand() % count == index:
            return seed
    raise AssertionError(f"no seed draws {index} of {count}")


def f32(value):
    """The 32-bit float nearest `value`."""
    return struct.unpack("f", struct.pack("f", value))[0]


def centre(triangle):
    """A cell's centre as the mesh computes it in single precision: (P0 + P1 + P2) / 3."""
    return tuple(f32(f32(f32(p0 + p1) + p2) / 3) for p0, p1, p2 in zip(*triangle))


def xyz(v):
    return (v.x, v.y, v.z)


def triple(p):
    """A pathloom_ext point, which is a float32 array of shape (3,), as an (x, y, z) tuple."""
    assert type(p).__name__ == "ndarray" and p.dtype.name == "float32" and p.shape == (3,), repr(p)
    return tuple(p.tolist())


def path_rows(path):
    """A pathloom_ext path, which is a float32 array of shape (K, 3), as a list of (x, y, z)."""
    assert type(path).__name__ == "ndarray" and path.dtype.name == "float32", repr(path)
    assert path.ndim == 2 and path.shape[1] == 3, path.shape
    return [tuple(row) for row in path.tolist()]


def build(pathloom, triangles, link=True):
    mesh = pathloom.NavMesh()
    for triangle in triangles:
        mesh.addCell(*(pathloom.NavVec3(*corner) for corner in triangle))
    if link:
        mesh.link()
    return mesh


# Two level cells splitting the square [0, 10]^2 along its anti-diagonal:
#   (0,10)+-------+(10,10)
#         | 0   / |          cell 0: (0,0) (0,10) (10,0)
#         |   /   |          cell 1: (10,0) (0,10) (10,10)
#         | /   1 |          shared side midpoint (5, 5)
#    (0,0)+-------+(10,0)
TWO_CELLS = [
    ((0, 0, 0), (0, 10, 0), (10, 0, 0)),
    ((10, 0, 0), (0, 10, 0), (10, 10, 0)),
]

# A cell far from TWO_CELLS, sharing no corner with it: an island no search reaches.
ISLAND = ((50, 0, 0), (50, 10, 0), (60, 0, 0))


def square(x0, y0):
    """The square [x0, x0 + 10] x [y0, y0 + 10] as its lower-left and upper-right cells."""
    x1, y1 = x0 + 10, y0 + 10
    return [((x0, y0, 0), (x0, y1, 0), (x1, y0, 0)),
            ((x1, y0, 0), (x0, y1, 0), (x1, y1, 0))]


def strip(squares):
    """Squares of 10 in a row along x: cells 2k (lower-left) and 2k + 1 (upper-right)."""
    return [cell for k in range(squares) for cell in square(10 * k, 0)]


# An L-shaped corridor of three squares of whole-number corners; the only chain of cells
# runs 0 -> 1 -> 2 -> 3 -> 4 -> 5, crossing the sides with midpoints
#   (5,5) diagonal of the first square, (10,5) into the second square,
#   (15,5) its diagonal, (15,10) up into the third square, (15,15) its diagonal.
#          +----+(20,20)
#          | 4/5|
#   (10,10)+----+
#     +----+----+
#     | 0/1| 2/3|
#  (0,0)---+----+(20,0)
# Every such midpoint lies exactly on its side line (axis-parallel or 45-degree sides), so
# it is never in sight and the look-ahead never skips it. The last square is convex and
# its entry side is on its boundary, so any point strictly inside cell 5 is in sight of
# (15, 10).
L_CORRIDOR = square(0, 0) + square(10, 0) + square(10, 10)
L_CORRIDOR_SIDES = [(5, 5, 0), (10, 5, 0), (15, 5, 0), (15, 10, 0), (15, 15, 0)]

# A bend around the reflex corner (10, 10), three cells in a chain R -> X -> Y:
#   R = (20,0) (10,10) (20,10)   right of the 45-degree side (20,0)-(10,10), midpoint (15,5)
#   X = (20,0) (0,10) (10,10)    below y = 10, above the wall (20,0)-(0,10)
#   Y = (0,10) (10,20) (10,10)   above y = 10, joined to X along (0,10)-(10,10), midpoint (5,10)
# The top of R, y = 10 from x = 10 to 20, is a wall. From (15, 5) a point of Y with
# x + y > 20 lies behind that wall (the segment meets y = 10 at x > 10), one with
# x + y < 20 is in sight through X.
BEND = [
    ((20, 0, 0), (10, 10, 0), (20, 10, 0)),
    ((20, 0, 0), (0, 10, 0), (10, 10, 0)),
    ((0, 10, 0), (10, 20, 0), (10, 10, 0)),
]
BEND_SIDES = [(15, 5, 0), (5, 10, 0)]

# Two cells wound counter-clockwise: no interior, so point location finds nothing for a
# point on none of their side lines.
COUNTER_CLOCKWISE = [
    ((0, 0, 0), (10, 0, 0), (0, 10, 0)),
    ((10, 0, 0), (10, 10, 0), (0, 10, 0)),
]

# Two floors over the same ground triangle, at heights 0 and 3.
FLOOR_LOW = ((0, 0, 0), (0, 10, 0), (10, 0, 0))
FLOOR_HIGH = ((0, 0, 3), (0, 10, 3), (10, 0, 3))
