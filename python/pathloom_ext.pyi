"""Type stub for pathloom_ext, the module of everything built on pathloom's meshes.

Every function takes or gives pathloom.NavMesh objects; bulk data goes in and out as numpy
arrays. Importing the module also makes NavMesh objects picklable and copyable.
"""

import numpy.typing as npt

from pathloom import NavMesh

__version__: str

def addCells(mesh: NavMesh, vertices: npt.ArrayLike, triangles: npt.ArrayLike) -> int:
    """Adds one cell per row of triangles, in order, as mesh.addCell would add each.

    vertices has shape (V, 3) and any float dtype; triangles has shape (T, 3) and any integer
    dtype. Every triangle is checked before the mesh changes: IndexError "triangle 12 refers to
    vertex 900 of 512", ValueError "cell corners must be finite" or "cell is too large to
    measure", TypeError for another shape or dtype. Returns the cell count; does not link.
    """
def cellCount(mesh: NavMesh) -> int:
    """The number of cells of mesh."""
def meshToBytes(mesh: NavMesh) -> bytes:
    """The cells, their links as they stand and the default agent's state, as bytes."""
def meshFromBytes(data: bytes | bytearray | memoryview) -> NavMesh:
    """A new NavMesh from meshToBytes's bytes; ValueError "not pathloom mesh data" or
    "pathloom mesh data is damaged" for anything else."""
