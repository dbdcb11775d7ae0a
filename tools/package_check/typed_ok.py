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
