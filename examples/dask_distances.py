#!/usr/bin/env python3
"""Walking distances for many (start, end) pairs, spread over the workers of a Dask cluster.

The mesh travels to each worker once, as the bytes of pathloom_ext.meshToBytes: every worker
rebuilds it with meshFromBytes and keeps it, and each task then carries only its share of the
query points. Each share is answered by NavQuery.distanceBatch on its worker, and the pieces,
put back in order, are the very answers one process gives for the whole batch: the example
checks that bit for bit.

    python3 examples/dask_distances.py                      # a local cluster of 2 processes
    python3 examples/dask_distances.py --scheduler tcp://10.0.0.5:8786 --obj level.obj

With --scheduler the example joins a running cluster instead (every worker must be able to
import pathloom and pathloom_ext); workers that join after the mesh was sent do not have it.
"""
import argparse
import hashlib
import sys

import numpy as np


def grid_mesh(size=24):
    """A flat size x size grid of unit squares with a wall across the middle (a gap at one
    end), so that many walks go round it rather than straight."""
    import pathloom
    import pathloom_ext

    n = size + 1
    xs, ys = np.meshgrid(np.arange(n, dtype=np.float64), np.arange(n, dtype=np.float64))
    vertices = np.stack([xs.ravel(), ys.ravel(), np.zeros(n * n)], axis=1)
    triangles = []
    for j in range(size):
        for i in range(size):
            if j == size // 2 and i < size - 3:
                continue  # the wall
            ll = j * n + i
            triangles += [(ll, ll + n, ll + 1), (ll + 1, ll + n, ll + n + 1)]
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, np.array(triangles, dtype=np.int64))
    mesh.link()
    return mesh


def install_mesh(data, key, dask_worker):
    """Runs once on every worker: rebuilds the mesh from its bytes and keeps it under key."""
    import pathloom_ext

    meshes = getattr(dask_worker, "pathloom_meshes", {})
    meshes[key] = pathloom_ext.meshFromBytes(data)
    dask_worker.pathloom_meshes = meshes


def share_distances(key, starts, ends):
    """One task: the distances of a share of the pairs, on the worker's copy of the mesh."""
    from distributed import get_worker
    import pathloom_ext

    mesh = get_worker().pathloom_meshes[key]
    return pathloom_ext.NavQuery(mesh).distanceBatch(starts, ends)


def cluster_distances(client, mesh, starts, ends, shares):
    """distanceBatch(starts, ends) over the client's cluster, in shares of about equal size."""
    import pathloom_ext

    data = pathloom_ext.meshToBytes(mesh)
    key = hashlib.sha256(data).hexdigest()
    client.run(install_mesh, data, key)
    bounds = np.linspace(0, len(starts), shares + 1).astype(int)
    futures = [client.submit(share_distances, key, starts[a:b], ends[a:b], pure=False)
               for a, b in zip(bounds[:-1], bounds[1:])]
    return np.concatenate(client.gather(futures))


def query_pairs(count, low, high, seed=1):
    rng = np.random.default_rng(seed)
    starts = rng.uniform(low, high, (count, 3))
    ends = rng.uniform(low, high, (count, 3))
    starts[:, 2] = ends[:, 2] = 0.0
    return starts, ends


def main(argv=None):
    parser = argparse.ArgumentParser(description="Walking distances on a Dask cluster.")
    parser.add_argument("--scheduler", help="address of a running scheduler (default: a local "
                                            "cluster of --workers processes)")
    parser.add_argument("--workers", type=int, default=2, help="processes of the local cluster")
    parser.add_argument("--pairs", type=int, default=2000, help="number of (start, end) pairs")
    parser.add_argument("--obj", help="an OBJ walkable surface (default: a generated grid)")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster
    import pathloom_ext

    if args.obj:
        from objmesh import load_obj

        mesh, _ = load_obj(args.obj)
        mesh.link()
    else:
        mesh = grid_mesh()
    count = pathloom_ext.cellCount(mesh)
    corners = np.array([[mesh.getCell(i).x, mesh.getCell(i).y] for i in range(count)])
    starts, ends = query_pairs(args.pairs, corners.min(), corners.max())

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        workers = len(client.scheduler_info()["workers"])
        spread = cluster_distances(client, mesh, starts, ends, shares=4 * max(workers, 1))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    single = pathloom_ext.NavQuery(mesh).distanceBatch(starts, ends)
    same = spread.dtype == single.dtype and spread.tobytes() == single.tobytes()
    reached = np.isfinite(single)
    print(f"{len(starts)} pairs on {count} cells over {workers} workers; "
          f"{int(reached.sum())} reachable, mean distance {single[reached].mean():.3f}")
    print(f"same as the single-process batch: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
