"""The modules under threads that race the caller's arrays, threads still inside a call when
the interpreter exits, and child processes made while other threads hold the modules' locks."""
import os
import re
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

from conftest import MODULE_DIR

# A floor of 60 x 60 unit squares: big enough that the calls below take a while.
SCRIPT_HEAD = textwrap.dedent("""
    import sys, threading, time
    sys.path.insert(0, {module_dir!r})
    import numpy as np
    import pathloom, pathloom_ext
    from pathloom import NavVec3 as V
    n = 60
    xs, ys = np.meshgrid(np.arange(n + 1), np.arange(n + 1))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    c = lambda x, y: y * (n + 1) + x
    triangles = np.array([(c(x, y), c(x, y + 1), c(x + 1, y)) for x in range(n) for y in range(n)] +
                         [(c(x + 1, y), c(x, y + 1), c(x + 1, y + 1)) for x in range(n) for y in range(n)])
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.link()
    query = pathloom_ext.NavQuery(mesh)
    rng = np.random.default_rng(1)
    starts = rng.uniform((0, 0, 0), (n, n, 0), size=(20000, 3))
    ends = rng.uniform((0, 0, 0), (n, n, 0), size=(20000, 3))
    crowd = pathloom_ext.NavCrowd(mesh)
    for i in range(300):
        crowd.setTarget(crowd.addAgent(V(0.5 + i % 20, 0.5 + i // 20, 0), 0.2, 1.0), V(n - 1, n - 1, 0))
    data = pathloom_ext.meshToBytes(mesh)
""")

# Calls that give the interpreter lock back while they work, each looped on a daemon thread.
RELEASING_CALLS = {
    "batch": "query.distanceBatch(starts, ends)",
    "batch of float32 points": "query.closestPointBatch(starts.astype(np.float32))",
    "getPath": "query.getPath(V(0.5, 0.5, 0), V(n - 0.5, n - 0.5, 0))",
    "crowd update": "crowd.update(1 / 30)",
    "addCells": "pathloom_ext.addCells(pathloom.NavMesh(), vertices, triangles)",
    "meshFromBytes": "pathloom_ext.meshFromBytes(data)",
}


def run_script(body, timeout=60):
    script = SCRIPT_HEAD.format(module_dir=str(MODULE_DIR)) + textwrap.dedent(body)
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=timeout)


@pytest.mark.parametrize("call", list(RELEASING_CALLS), ids=list(RELEASING_CALLS))
def test_interpreter_exits_cleanly_with_a_daemon_thread_inside_a_call(call):
    # Python ends such a thread with pthread_exit when it asks for the interpreter lock during
    # shutdown; unwinding through the lock's noexcept release aborted the process (exit 134).
    # The threads are started so that several are inside the call, at different points of it,
    # when the main thread ends.
    result = run_script(f"""
        def loop():
            while True:
                {RELEASING_CALLS[call]}
        for _ in range(3):
            threading.Thread(target=loop, daemon=True).start()
        time.sleep(0.3)
        print("main ends")
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "main ends\n", "")


def test_add_cells_reads_a_consistent_copy_while_another_thread_rewrites_the_array(pathloom, pathloom_ext):
    # addCells checks the rows without the interpreter lock. Reading the caller's own array,
    # a row flipped by another thread between the check and the error message made the message
    # loop read past the vertex array ("refers to vertex 216455366371460479 of 3"). Every call
    # must now either add all rows or name the very value the writer put in.
    vertices = np.array([(0, 0, 0), (0, 1, 0), (1, 0, 0)], dtype=np.float64)
    triangles = np.tile(np.array([(0, 1, 2)], dtype=np.int64), (100000, 1))
    bad = 10**12
    stop = threading.Event()

    def flip():
        while not stop.is_set():
            triangles[-1, 0] = bad
            triangles[-1, 0] = 0

    writer = threading.Thread(target=flip)
    writer.start()
    outcomes = set()
    try:
        for _ in range(30):
            mesh = pathloom.NavMesh()
            try:
                outcomes.add(pathloom_ext.addCells(mesh, vertices, triangles))
            except IndexError as error:
                assert str(error) == f"triangle 99999 refers to vertex {bad} of 3"
                assert pathloom_ext.cellCount(mesh) == 0
                outcomes.add("refused")
    finally:
        stop.set()
        writer.join()
    assert outcomes <= {100000, "refused"}


@pytest.mark.parametrize("kind", ["bytearray", "numpy"])
def test_mesh_from_a_buffer_another_thread_rewrites_loads_or_refuses_cleanly(pathloom_ext, kind):
    mesh_bytes = pathloom_ext.meshToBytes(_square_mesh(pathloom_ext))
    buffer = bytearray(mesh_bytes) if kind == "bytearray" else np.frombuffer(mesh_bytes, np.uint8).copy()
    stop = threading.Event()

    def scribble():
        rng = np.random.default_rng(5)
        while not stop.is_set():
            at = int(rng.integers(len(mesh_bytes)))
            buffer[at] = int(rng.integers(256))
            buffer[at] = mesh_bytes[at]

    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        for _ in range(300):
            try:
                loaded = pathloom_ext.meshFromBytes(buffer)
            except ValueError as error:
                assert str(error) == "pathloom mesh data is damaged"
            else:
                assert pathloom_ext.meshToBytes(loaded) == mesh_bytes
    finally:
        stop.set()
        writer.join()


def _square_mesh(pathloom_ext):
    import pathloom
    from pathloom import NavVec3 as V
    mesh = pathloom.NavMesh()
    for x in range(8):
        for y in range(8):
            mesh.addCell(V(x, y, 0), V(x, y + 1, 0), V(x + 1, y, 0))
            mesh.addCell(V(x + 1, y, 0), V(x, y + 1, 0), V(x + 1, y + 1, 0))
    mesh.link()
    return mesh


def _in_child(work, timeout=20.0):
    """Runs work() in a child made with os.fork and gives its exit code; a child that has not
    ended after timeout seconds is killed and the test fails (the old hang)."""
    import time
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            code = work()
        finally:
            os._exit(code)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    pytest.fail("the child made with fork hung")


@pytest.fixture
def floor(pathloom, pathloom_ext):
    n = 40
    xs, ys = np.meshgrid(np.arange(n + 1), np.arange(n + 1))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    c = lambda x, y: y * (n + 1) + x
    triangles = np.array([(c(x, y), c(x, y + 1), c(x + 1, y)) for x in range(n) for y in range(n)] +
                         [(c(x + 1, y), c(x, y + 1), c(x + 1, y + 1)) for x in range(n) for y in range(n)])
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.link()
    return mesh


def test_a_child_forked_during_batches_gets_working_queries_meshes_and_workers(pathloom, pathloom_ext, floor):
    # The thread below holds the query's call lock and the mesh's shared lock, and the worker
    # pool is busy, at nearly every moment: the child inherited all three held, with no thread
    # to release them, and its first call waited for ever.
    from pathloom import NavVec3 as V
    query = pathloom_ext.NavQuery(floor)
    rng = np.random.default_rng(3)
    starts = rng.uniform((0, 0, 0), (40, 40, 0), size=(20000, 3))
    ends = rng.uniform((0, 0, 0), (40, 40, 0), size=(20000, 3))
    expected = query.distanceBatch(starts[:50], ends[:50])
    stop = threading.Event()

    def batches():
        while not stop.is_set():
            query.distanceBatch(starts, ends)

    worker = threading.Thread(target=batches)
    worker.start()
    try:
        import time
        time.sleep(0.2)

        def child():
            same = np.array_equal(query.distanceBatch(starts[:50], ends[:50]), expected)
            floor.addCell(V(50, 50, 0), V(50, 51, 0), V(51, 50, 0))
            floor.link()
            return 0 if same and pathloom_ext.cellCount(floor) == 3201 else 3

        codes = [_in_child(child) for _ in range(3)]
    finally:
        stop.set()
        worker.join()
    assert codes == [0, 0, 0]


def test_a_child_forked_during_crowd_updates_refuses_a_half_updated_crowd_or_goes_on(pathloom_ext, floor):
    from pathloom import NavVec3 as V
    crowd = pathloom_ext.NavCrowd(floor)
    for i in range(400):
        crowd.setTarget(crowd.addAgent(V(0.5 + i % 20, 0.5 + i // 20, 0), 0.2, 1.0), V(39, 39, 0))
    stop = threading.Event()

    def updates():
        while not stop.is_set():
            crowd.update(1 / 30)

    worker = threading.Thread(target=updates)
    worker.start()
    try:
        def child():
            try:
                crowd.update(1 / 30)
            except RuntimeError as error:
                if "when the process forked" not in str(error):
                    return 4
                outcome = 10
            else:
                outcome = 0
            # The mesh under the crowd was only read: it stays usable either way.
            return outcome if pathloom_ext.NavQuery(floor).distance(V(1, 1, 0), V(2, 2, 0)) > 0 else 5

        codes = {_in_child(child) for _ in range(4)}
    finally:
        stop.set()
        worker.join()
    assert codes <= {0, 10}


@pytest.mark.parametrize("threads", [1, 4], ids=["one thread", "four threads"])
def test_ctrl_c_stops_a_long_batch_soon_and_the_query_goes_on(pathloom_ext, floor, threads):
    # A batch used to take Ctrl-C only once it had finished: with 10^7 pairs, minutes later.
    # This one would take tens of seconds; the interrupt must end it within a second (it is
    # checked every 20 ms; the bound is loose for a loaded machine).
    import signal
    import time
    query = pathloom_ext.NavQuery(floor)
    rng = np.random.default_rng(11)
    starts = rng.uniform((0, 0, 0), (40, 40, 0), size=(3_000_000, 3))
    ends = rng.uniform((0, 0, 0), (40, 40, 0), size=(3_000_000, 3))
    expected = query.distanceBatch(starts[:100], ends[:100])
    sent = []

    def interrupt():
        time.sleep(0.3)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    before = pathloom_ext.threadCount()
    pathloom_ext.setThreadCount(threads)
    try:
        timer = threading.Thread(target=interrupt)
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            query.distanceBatch(starts, ends)
        stopped = time.monotonic()
        timer.join()
        assert stopped - sent[0] < 1.0
        # The call lock, the mesh lock and the workers are free again.
        assert np.array_equal(query.distanceBatch(starts[:100], ends[:100]), expected)
    finally:
        pathloom_ext.setThreadCount(before)
