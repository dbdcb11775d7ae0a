"""Type-checks cleanly against the installed stubs: every call as the stubs declare it."""
import pickle

import numpy as np

import pathloom
import pathloom_ext

mesh = pathloom.NavMesh()
vertices = np.array([[0, 0, 0], [0, 10, 0], [10, 0, 0], [10, 10, 0]], dtype=np.float64)
triangles = np.array([[0, 1, 2], [2, 1, 3]], dtype=np.int32)
count: int = pathloom_ext.addCells(mesh, vertices, triangles)
mesh.link()
data: bytes = pathloom_ext.meshToBytes(mesh)
copy: pathloom.NavMesh = pathloom_ext.meshFromBytes(data)
centre: pathloom.NavVec3 = copy.closestCell(pathloom.NavVec3(2.0, 2.0, 0.0))
again = pickle.loads(pickle.dumps(copy))
version: str = pathloom_ext.__version__
print(count, pathloom_ext.cellCount(again), centre.x, version)

query = pathloom_ext.NavQuery(copy)
status, walk = query.findPath(pathloom.NavVec3(1, 1, 0), pathloom.NavVec3(8, 8, 0))
length: float = query.distance(pathloom.NavVec3(1, 1, 0), pathloom.NavVec3(8, 8, 0))
points, offsets, statuses = query.findPathBatch(np.zeros((2, 3)), np.ones((2, 3)))
crowd = pathloom_ext.NavCrowd(copy)
agent: int = crowd.addAgent(pathloom.NavVec3(1, 1, 0), 0.3, 1.2)
crowd.setTarget(agent, walk[-1])
crowd.update(1 / 30)
print(status, len(walk), length, offsets[-1], crowd.agentState(agent), pathloom_ext.threadCount())
