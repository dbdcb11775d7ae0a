"""Must fail the type check: meshToBytes gives bytes, not a NavMesh, and cellCount an int."""
import pathloom
import pathloom_ext

mesh: pathloom.NavMesh = pathloom_ext.meshToBytes(pathloom.NavMesh())
name: str = pathloom_ext.cellCount(mesh)
