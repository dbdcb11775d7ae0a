"""Type stub for pathloom, the navigation-mesh extension module.

x and y span the ground, z is the height. Cells are triangles whose corners run clockwise
with x to the right and y up; two cells are linked across a side when their corners there
are bit-identical 32-bit floats. Every argument is positional; every point handed back is a
new NavVec3. The module itself carries no doc strings: they live here.
"""

from typing import List, Tuple

_PointPair = Tuple["NavVec3", "NavVec3"]

class NavMesh:
    """A navigation mesh of triangular cells with one default agent that moves on it."""

    def __init__(self) -> None:
        """A new, empty mesh; its default agent stands at (0, 0, 0) on no mesh."""
    def addCell(self, a: NavVec3, b: NavVec3, c: NavVec3) -> int:
        """Adds the triangle a, b, c (clockwise) and returns the number of cells.

        A triangle with two equal corners is not added: the count comes back unchanged.
        Raises ValueError "cell corners must be finite" for a NaN or infinite coordinate, then
        ValueError "cell is too large to measure" for a cell whose derived numbers would
        overflow (a ground side longer than about 1.8e19, or a cliff that high).
        """
    def link(self) -> None:
        """Joins every pair of cells sharing a side, then stands the default agent on the centre
        of a cell drawn with the C library's rand() and sets its speed to 1e-9.

        Raises IndexError "the mesh has no cells" on an empty mesh.
        """
    def addActor(self, p: NavVec3) -> NavActor:
        """A new extra agent on the centre of cell 139 (p is not used); it never moves.

        Raises IndexError "invalid vector<T> subscript" on a mesh of fewer than 140 cells.
        """
    def setActorPos(self, p: NavVec3) -> None:
        """Moves the default agent to the centre of the cell closest to p (not to p itself);
        the cell it plans from stays the one it had.

        Raises ValueError "points must be finite", IndexError "the mesh has no cells", or
        RuntimeError when no cell can hold p.
        """
    def getCell(self, i: int) -> NavVec3:
        """The centre of cell i, with i clamped into 0 .. count - 1.

        Raises IndexError "invalid vector<T> subscript" on an empty mesh, OverflowError for an
        index outside the 32-bit range.
        """
    def closestCell(self, p: NavVec3) -> NavVec3:
        """The centre of the cell that holds p or lies nearest to it.

        Raises ValueError "points must be finite", IndexError "the mesh has no cells", or
        RuntimeError "no cell can hold this point; cells must run clockwise with x right and
        y up" ("...; it lies too far from every cell" for a point about 1.8e19 or more away).
        """
    def randomCell(self) -> NavVec3:
        """The centre of a cell drawn with the C library's rand().

        Raises IndexError "the mesh has no cells" on an empty mesh.
        """
    def getPos(self) -> NavVec3:
        """The default agent's position."""
    def update(self, dt: float) -> NavVec3:
        """Advances the default agent by the time step dt and returns its position.

        Does nothing before link. Raises ValueError "time step must be finite".
        """
    def goto(self, p: NavVec3) -> List[_PointPair]:
        """Sends the default agent to the centre of the cell closest to p; returns its path
        after the first waypoint as (cell centre, waypoint) pairs.

        Does nothing before link. When no route exists the agent goes idle and the list shows
        the previous route. Returns [] on an empty mesh. Raises ValueError "points must be
        finite" or RuntimeError when no cell can hold p.
        """
    def isActive(self) -> bool:
        """Whether the default agent is following a path."""
    def getPath(self, a: NavVec3, b: NavVec3) -> List[_PointPair]:
        """The smoothed route from a to b as (point, point) pairs, a first and b last exactly as
        given; [(a, a), (b, b)] when there is no route. Moves no agent.

        Raises ValueError "points must be finite", IndexError "the mesh has no cells", or
        RuntimeError when no cell can hold a or b.
        """

class NavActor:
    """A read-only handle on an extra agent made by NavMesh.addActor; it outlives its mesh."""

    def __init__(self) -> None:
        """A handle that refers to no agent."""
    def getPos(self) -> NavVec3:
        """The agent's position.

        Raises RuntimeError "this NavActor refers to no agent" on a handle made by NavActor().
        """

class NavVec3:
    """A point of three 32-bit floats; read-only, with no arithmetic or equality of its own."""

    def __init__(self, x: float, y: float, z: float) -> None:
        """A point holding x, y and z, each narrowed to the nearest 32-bit float."""
    @property
    def x(self) -> float:
        """The x coordinate (ground)."""
    @property
    def y(self) -> float:
        """The y coordinate (ground)."""
    @property
    def z(self) -> float:
        """The z coordinate (height)."""
