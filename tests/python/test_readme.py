"""The README's first program runs as written, and its method table names the whole module."""
import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def section(title):
    text = README.read_text(encoding="utf-8")
    found = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    assert found, f"README has no section {title!r}"
    return found.group(1)


def first_program():
    code = re.search(r"```python\n(.*?)```", section("A first program"), re.S)
    assert code, "the README's first program has no python block"
    return code.group(1)


def test_first_program_walks_the_agent_to_the_end_of_its_route(pathloom, capsys):
    names = {}
    exec(compile(first_program(), str(README), "exec"), names)
    out = capsys.readouterr().out.splitlines()

    mesh, path, route = names["mesh"], names["path"], names["route"]
    ends = [(path[0][0].x, path[0][0].y), (path[-1][0].x, path[-1][0].y)]
    assert ends == [(0.25, 0.5), (5.75, 1.5)]
    assert not mesh.isActive()
    stop = mesh.getPos()
    if route:  # empty only when link happened to stand the agent on the goal's cell
        last = route[-1][1]
        assert (stop.x, stop.y, stop.z) == (last.x, last.y, last.z)
    assert re.fullmatch(rf"goto gave {len(route)} waypoints; the agent stopped at "
                        rf"\({stop.x}, {stop.y}\) after {names['steps']} updates", out[-1])


def test_method_table_names_every_method_of_the_module(pathloom):
    rows = re.findall(r"^\| `([\w.]+)\(", section("Methods"), re.M)
    in_table = {row if "." in row or row.startswith("Nav") else f"NavMesh.{row}" for row in rows}
    in_module = set()
    for name in (n for n in dir(pathloom) if not n.startswith("_")):
        in_module.add(name)  # the constructor row
        members = vars(getattr(pathloom, name)).items()
        in_module.update(f"{name}.{member}" for member, value in members
                         if not member.startswith("_") and not isinstance(value, property))
    assert in_table == in_module
