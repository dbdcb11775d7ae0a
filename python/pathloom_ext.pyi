"""Type stub for pathloom_ext, the module of everything built on pathloom's meshes.

Every class and function takes or gives pathloom.NavMesh objects; bulk data goes in and out
as numpy arrays. Importing the module also makes NavMesh objects picklable and copyable.
Every parameter may be given by position or by its name here (filter by name only). A point
may be a NavVec3, a sequence of three numbers or an array of shape (3,); a number may be a numpy
scalar. Single calls return points as float32 arrays: a point of shape (3,), a path of shape
(K, 3).
"""

import os
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

# pathloom_ext.NavMesh is pathloom.NavMesh itself.
from pathloom import NavMesh as NavMesh
from pathloom import NavVec3

__version__: str

_Points = npt.NDArray[np.float32]  # shape (K, 3)
_Point = npt.NDArray[np.float32]  # shape (3,)
_Real = Union[float, np.floating[Any], np.integer[Any]]
_Int = Union[int, np.integer[Any]]
_PointLike = Union[NavVec3, Sequence[_Real], npt.NDArray[Any]]
_Status = Literal["complete", "partial"]
_LinkIds = npt.NDArray[np.int32]  # shape (K,): the link taken from each point to the next, or -1
# shortestPath's statuses: "inexact" when its search cannot claim the shortest path.
_ShortestStatus = Literal["complete", "partial", "inexact"]

def setThreadCount(n: _Int) -> None:
    """Sets how many threads batches and crowd updates run on (1 to 1024). Answers are the same
    for every count."""
def threadCount() -> int:
    """The number of threads batches run on: by default the cores this process may use."""

def addCells(mesh: NavMesh, vertices: npt.ArrayLike, triangles: npt.ArrayLike) -> int:
    """Adds one cell per row of triangles, in order, as mesh.addCell would add each.

    vertices has shape (V, 3) and any float dtype; triangles has shape (T, 3) and any integer
    dtype. Every triangle is checked before the mesh changes: IndexError "triangle 12 refers to
    vertex 900 of 512", ValueError "cell corners must be finite" or "cell is too large to
    measure", TypeError for another shape or dtype. Returns the cell count; does not link.
    """
def bake(
    vertices: npt.ArrayLike,
    triangles: npt.ArrayLike,
    *,
    agentRadius: float = 0.6,
    agentHeight: float = 2.0,
    maxClimb: float = 0.9,
    maxSlope: float = 45.0,
    cellSize: float | None = None,
    cellHeight: float | None = None,
    heightError: float | None = None,
    minRegionArea: float | None = None,
    tileSize: float | None = None,
    maxMemoryMiB: float | None = None,
    up: str = "z",
    areas: npt.ArrayLike | None = None,
    volumes: Sequence[Tuple[npt.ArrayLike, float, float, int]] | None = None,
) -> NavMesh:
    """Bakes the walkable surface of level triangles into a new, linked NavMesh.

    Exactly the mesh that NavMesh(), addCells with the baked triangles and link() make. Faces
    face the side from which their corners run counter-clockwise; up="y" takes y-up data.
    Walkable: upward faces no steeper than maxSlope, agentHeight of free space, agentRadius of
    room from walls, drops over maxClimb and the level's edge; steps up to maxClimb join.
    areas (T,) ids per triangle and volumes (polygon (K, 2), zMin, zMax, area), later ones
    winning, give the cells their area ids (cellAreas).
    ValueError "<setting> must be finite and ..." for a setting out of range, "the bake would
    need N MiB, more than the limit of M MiB; ..." before any large allocation; an empty mesh
    and a RuntimeWarning for a level with no walkable place.
    """
def readLevel(path: str | os.PathLike[str], up: str = "y") -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.int64]]:
    """The triangles of a level file through Assimp (OBJ, glTF/glb, PLY, STL, ...).

    vertices float64 (V, 3) in pathloom's frame (up="y" maps (x, y, z) to (x, z, y)) and
    triangles int64 (T, 3), each wound so it keeps its facing; every glTF mesh node with its
    transform; coordinates as Assimp reads them (32-bit floats). OSError for a file that cannot be opened, ValueError "cannot read PATH as a
    level: ..." for one Assimp cannot read.
    """
def bakeReport(mesh: NavMesh) -> dict[str, Any] | None:
    """How mesh was baked (cells, islands, tiles, seconds per stage, MiB), or None."""
def cellCount(mesh: NavMesh) -> int:
    """The number of cells of mesh."""
def meshToBytes(mesh: NavMesh) -> bytes:
    """The cells, their links as they stand, their areas and flags and the default agent's
    state, as bytes."""
def meshFromBytes(data: bytes | bytearray | memoryview) -> NavMesh:
    """A new NavMesh from meshToBytes's bytes; ValueError "not pathloom mesh data" or
    "pathloom mesh data is damaged" for anything else."""
def meshReport(mesh: NavMesh, tolerance: float | None = None) -> Dict[str, Any]:
    """What is wrong with mesh: int32 arrays "counterClockwise", "degenerate" (no thicker than
    tolerance in the ground plane) and "emptyCells" (cells that hold no point) of cell indices;
    (K, 2) int32 arrays "cracks" and "tJunctions" of (cell, side) walls that lie within
    tolerance of another cell's side end to end, or of another cell's corner; "islandAreas"
    (float64, ground area per island in islandOf's numbering), "linked" (bool) and
    "tolerance" (the one used; None: 1e-5 times the mesh's extent). TypeError for a tolerance
    that is not a real number, ValueError "tolerance must be finite and not negative"."""
def repairTriangles(vertices: npt.ArrayLike, triangles: npt.ArrayLike, *, orient: bool = False,
                    weld: float = 0.0) -> Tuple[npt.NDArray[np.floating[Any]], npt.NDArray[np.int64],
                                                npt.NDArray[np.int64]]:
    """Triangle arrays repaired for addCells: (vertices (V', 3), triangles int64 (T', 3),
    source int64 (T',)). weld > 0 makes corners within weld one (the smallest (x, y, z) of each
    group) and splits sides at other triangles' corners within weld of them; orient turns
    triangles clockwise; triangles without area are dropped; source names each output
    triangle's input triangle. Output rows are input rows (float32 stays float32, else
    float64). TypeError, ValueError "cell corners must be finite" or "weld must be finite and
    not negative", IndexError "triangle 12 refers to vertex 900 of 512"."""

def setCellAreas(mesh: NavMesh, cells: npt.ArrayLike, areas: npt.ArrayLike) -> None:
    """Gives cell cells[i] the area id areas[i] (0 to 255); no relink. TypeError for other
    dtypes or lengths, ValueError for areas out of range, IndexError "cells[3] is 500, past
    the last cell 399"; nothing changes on an error."""
def cellAreas(mesh: NavMesh) -> npt.NDArray[np.uint8]:
    """The area id of every cell (0 unless set)."""
def setCellFlags(mesh: NavMesh, cells: npt.ArrayLike, flags: npt.ArrayLike) -> None:
    """Gives cell cells[i] the flags flags[i] (0 to 65535); otherwise as setCellAreas."""
def cellFlags(mesh: NavMesh) -> npt.NDArray[np.uint16]:
    """The flags of every cell (1 unless set)."""
def addOffMeshLink(
    mesh: NavMesh,
    start: _PointLike,
    end: _PointLike,
    *,
    radius: _Real = 0.0,
    bidirectional: bool = True,
    area: _Int = 0,
    flags: _Int = 1,
    cost: Optional[_Real] = None,
) -> int:
    """Adds a jump from start to end (both ways unless bidirectional=False) and returns its id.
    Each end goes on the cell closestPoint gives, within radius (ValueError "link start lies
    farther than radius from every cell"); link() places the ends again. cost (findPath) is
    the 3D length times areaCosts[area] unless given: finite and at least the ground distance
    between the ends (ValueError "cost must be at least the distance between the link's
    ends"). shortestPath and distance count the ground distance. Nothing changes on an error."""
def removeOffMeshLink(mesh: NavMesh, id: _Int) -> None:
    """Removes a link; IndexError "no off-mesh link with this id"."""
def offMeshLinks(
    mesh: NavMesh,
) -> Tuple[
    npt.NDArray[np.int32],
    _Points,
    _Points,
    npt.NDArray[np.float32],
    npt.NDArray[np.bool_],
    npt.NDArray[np.uint8],
    npt.NDArray[np.uint16],
    npt.NDArray[np.float32],
]:
    """(ids, starts, ends, radius, bidirectional, areas, flags, costs) in the order added; costs
    NaN where the cost is the length times the area's cost."""

class NavFilter:
    """Which cells a query may use (flags & include and not flags & exclude) and what crossing
    each area costs per unit of length (findPath). Immutable, comparable, picklable."""

    def __init__(
        self, areaCosts: Optional[npt.ArrayLike] = None, include: _Int = 0xFFFF, exclude: _Int = 0
    ) -> None:
        """areaCosts: None (all 1) or 256 numbers, each finite and at least 1; include and
        exclude 0 to 65535."""
    @property
    def areaCosts(self) -> npt.NDArray[np.float32]:
        """The cost of each area, float32 (256,) (a copy)."""
    @property
    def include(self) -> int:
        """A cell is usable only when its flags share a bit with include."""
    @property
    def exclude(self) -> int:
        """A cell whose flags share a bit with exclude is never used."""

class NavQuery:
    """Searches on a NavMesh with state of their own; many may run at once on one mesh.

    Batches take (N, 3) arrays of any real dtype (narrowed to 32-bit floats as NavVec3
    narrows), release the interpreter lock and run on the module's threads.
    """

    def __init__(self, mesh: NavMesh, *, maxSnap: _Real = ...) -> None:
        """A query on mesh, which it keeps alive; maxSnap (default inf) is the snap limit of the
        calls given none."""
    def closestPoint(
        self, p: _PointLike, *, filter: Optional[NavFilter] = None, maxSnap: _Real = ...
    ) -> Tuple[_Point, int]:
        """The cell closestCell would choose, as (its point nearest p in (x, y) at the plane's
        height, its index); with a filter, the nearest cell it allows when it leaves that one
        out."""
    def getPath(
        self, a: _PointLike, b: _PointLike, *, maxSnap: _Real = ...
    ) -> List[Tuple[NavVec3, NavVec3]]:
        """NavMesh.getPath(a, b), computed in the query's own search state."""
    def hasLineOfSight(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        maxSnap: _Real = ...,
        radius: _Real = 0.0,
    ) -> bool:
        """True when the ground segment between the placed points lies on the walkable surface
        (points on sides and corners belong to every cell sharing them); with radius > 0, when
        it keeps that far from every wall side of a's piece. With a filter, the cells it leaves
        out are walls."""
    def moveAlongSurface(
        self, a: _PointLike, b: _PointLike, *, filter: Optional[NavFilter] = None, maxSnap: _Real = ...
    ) -> _Point:
        """Where a mover from the placed a toward b ends up, sliding along walls (with a filter,
        the sides toward cells it leaves out too) without any pull toward a cell's centre."""
    @overload
    def findPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[False] = False,
    ) -> Tuple[_Status, _Points]:
        """A walkable path string-pulled through the cheapest corridor of cells the filter
        allows, with every bend cut that sight allows; "partial" when b lies on another piece
        (the path then ends at the point of a's piece nearest b). With radius > 0, for a disc:
        a corridor over sides with room for it, the string rounded at the wall ends, the
        status that of shortestPath(radius=). Off-mesh links the filter allows join the search
        (not a disc's); links=True adds the link ids of the points."""
    @overload
    def findPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[True],
    ) -> Tuple[_Status, _Points, _LinkIds]: ...
    @overload
    def findPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: bool,
    ) -> Union[Tuple[_Status, _Points], Tuple[_Status, _Points, _LinkIds]]: ...
    @overload
    def shortestPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[False] = False,
    ) -> Tuple[_ShortestStatus, _Points]:
        """As findPath, but the shortest walkable path there is over the surface and the
        off-mesh links (straight jumps); the filter's costs must be 1. With radius > 0, of the
        centre of a disc of that radius (no links), arcs within chordError (default radius / 1000).
        "inexact" (radius 0 only) when the search stopped at its budget or found no way across a
        fold: the points are then findPath's, walkable but not claimed shortest."""
    @overload
    def shortestPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[True],
    ) -> Tuple[_ShortestStatus, _Points, _LinkIds]: ...
    @overload
    def shortestPath(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: bool,
    ) -> Union[Tuple[_ShortestStatus, _Points], Tuple[_ShortestStatus, _Points, _LinkIds]]: ...
    def distance(
        self,
        a: _PointLike,
        b: _PointLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: _Real = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
    ) -> float:
        """Ground-plane length of shortestPath's points; math.inf without a route;
        RuntimeError where shortestPath is "inexact"."""
    def seed(self, n: _Int) -> None:
        """Restarts the query's random generator from n."""
    def randomPoint(self, *, filter: Optional[NavFilter] = None) -> _Point:
        """A point uniform by ground area over the cells that can hold a point and that the
        filter allows."""
    def randomPointNear(
        self, p: _PointLike, *, filter: Optional[NavFilter] = None, maxSnap: _Real = ...
    ) -> _Point:
        """As randomPoint, over the piece of the surface p lies on."""
    def islandCount(self, *, filter: Optional[NavFilter] = None) -> int:
        """The number of pieces of the walkable surface the filter allows."""
    def islandOf(
        self, p: _PointLike, *, filter: Optional[NavFilter] = None, maxSnap: _Real = ...
    ) -> int:
        """The piece p lies on, numbered in order of each piece's first cell; -1 for none."""
    def cellArrays(self) -> Tuple[_Points, npt.NDArray[np.int32]]:
        """(corners float32 (N, 3, 3), links int32 (N, 3)); -1 marks a wall side."""
    def meshVersion(self) -> int:
        """The version of the mesh the last call ran on."""
    def closestPointBatch(
        self, points: npt.ArrayLike, *, filter: Optional[NavFilter] = None, maxSnap: _Real = ...
    ) -> Tuple[_Points, npt.NDArray[np.int32]]:
        """closestPoint per row: (points float32 (N, 3), cells int32 (N,)); -1 and NaN where no
        cell can hold the point."""
    def getPathBatch(
        self, starts: npt.ArrayLike, ends: npt.ArrayLike, *, maxSnap: _Real = ...
    ) -> Tuple[_Points, npt.NDArray[np.int64]]:
        """getPath per pair: (points float32 (K, 3), offsets int64 (N + 1,))."""
    def hasLineOfSightBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        maxSnap: _Real = ...,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
    ) -> npt.NDArray[np.bool_]:
        """hasLineOfSight per pair: bool (N,); radius a number or one per pair."""
    def moveAlongSurfaceBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        maxSnap: _Real = ...,
    ) -> _Points:
        """moveAlongSurface per pair: float32 (N, 3)."""
    @overload
    def findPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[False] = False,
    ) -> Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8]]:
        """findPath per pair: (points, offsets, status int8: 1 complete, 0 partial, -1 an end
        no cell can hold); radius a number or one per pair; links=True adds linkIds int32 laid
        out as points."""
    @overload
    def findPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[True],
    ) -> Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8], _LinkIds]: ...
    @overload
    def findPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: bool,
    ) -> Union[Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8]], Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8], _LinkIds]]: ...
    @overload
    def shortestPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[False] = False,
    ) -> Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8]]:
        """shortestPath per pair, laid out as findPathBatch (status -2: inexact); radius a
        number or one per pair."""
    @overload
    def shortestPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: Literal[True],
    ) -> Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8], _LinkIds]: ...
    @overload
    def shortestPathBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
        links: bool,
    ) -> Union[Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8]], Tuple[_Points, npt.NDArray[np.int64], npt.NDArray[np.int8], _LinkIds]]: ...
    def distanceBatch(
        self,
        starts: npt.ArrayLike,
        ends: npt.ArrayLike,
        *,
        filter: Optional[NavFilter] = None,
        radius: Union[_Real, npt.ArrayLike] = 0.0,
        chordError: _Real = ...,
        maxSnap: _Real = ...,
    ) -> npt.NDArray[np.float32]:
        """distance per pair: float32 (N,); inf without a route, NaN for an unplaceable end or
        an inexact answer."""

_AgentState = Literal["idle", "moving", "arrived", "partial", "blocked", "link"]

# The names of the states by their codes in NavCrowd.states(): "idle", "moving", "arrived",
# "partial", "blocked", and "link" (reserved for crossing an off-mesh link).
AGENT_STATES: Tuple[_AgentState, ...]

class NavCrowd:
    """Agents that walk string-pulled paths at their speeds and avoid each other and walls."""

    def __init__(self, mesh: NavMesh, *, neighbourRange: _Real = 4.0, maxNeighbours: _Int = 10,
                 timeHorizon: _Real = 1.5, wallTimeHorizon: _Real = 0.5, floorSeparation: _Real = 2.0,
                 blockedAfter: _Real = 2.0, maxSnap: _Real = ...) -> None:
        """A crowd on mesh, which it keeps alive; each setting positive and finite
        (maxNeighbours an integer, 0 or more); maxSnap (default inf) is the snap limit of the
        calls that place a point when given none."""
    def addAgent(self, p: _PointLike, radius: _Real, speed: _Real, *, arrivalRadius: Union[_Real, None] = None,
                 maxAcceleration: _Real = ..., priority: _Int = 0, filter: Union[NavFilter, None] = None,
                 maxSnap: _Real = ...) -> int:
        """A new agent at closestPoint(p); its id (never reused). maxAcceleration defaults to
        inf; priority is an integer from 0 to 255, the lower giving way."""
    def removeAgent(self, id: _Int) -> None:
        """Takes the agent out of the crowd."""
    def setTarget(self, id: _Int, p: _PointLike, *, maxSnap: _Real = ...) -> _Status:
        """Sends the agent to p, placed where its disc fits; "partial" when p lies on another
        piece of the surface."""
    def clearTarget(self, id: _Int) -> None:
        """The agent stops where it is (and is no longer driven by setVelocity)."""
    def update(self, dt: _Real) -> None:
        """Advances every agent by dt seconds."""
    def getPos(self, id: _Int) -> _Point:
        """The agent's position."""
    def getVelocity(self, id: _Int) -> _Point:
        """The agent's velocity over the last update."""
    def agentState(self, id: _Int) -> _AgentState:
        """What the agent is doing."""
    def states(self) -> npt.NDArray[np.int8]:
        """Every agent's state code (an index into AGENT_STATES), int8 (N,), in agentIds() order."""
    def setSpeed(self, id: _Int, speed: _Real) -> None:
        """The agent's new speed (finite, not negative)."""
    def setRadius(self, id: _Int, radius: _Real) -> None:
        """The agent's new radius (positive, finite); its target is placed and planned anew."""
    def setArrivalRadius(self, id: _Int, arrivalRadius: Union[_Real, None]) -> None:
        """How far the agent may be pushed off its spot before it walks back (None: its radius)."""
    def setMaxAcceleration(self, id: _Int, maxAcceleration: _Real) -> None:
        """The largest change of velocity per second (not negative; inf for none)."""
    def setPriority(self, id: _Int, priority: _Int) -> None:
        """The agent's priority, 0 to 255; the lower gives way."""
    def setFilter(self, id: _Int, filter: Union[NavFilter, None]) -> None:
        """The filter the agent's routes are planned with (None: the default); replanned next update."""
    def teleport(self, id: _Int, point: _PointLike, *, maxSnap: _Real = ...) -> None:
        """Puts the agent at closestPoint(point), at rest, keeping its target."""
    def setVelocity(self, id: _Int, v: _PointLike) -> None:
        """Drives the agent at the ground velocity v until setTarget or clearTarget."""
    def agentCorners(self, id: _Int) -> _Points:
        """The corners still ahead of the agent, float32 (K, 3); the last is where it stops."""
    def agentTarget(self, id: _Int) -> Union[_Point, None]:
        """The target as placed, float32 (3,); None without a target."""
    def agentCount(self) -> int:
        """The number of agents."""
    def positions(self) -> _Points:
        """Every agent's position, float32 (N, 3), in id order."""
    def velocities(self) -> _Points:
        """Every agent's velocity, float32 (N, 3), in id order."""
    def agentIds(self) -> npt.NDArray[np.int32]:
        """The agents' ids, int32 (N,), ascending."""
