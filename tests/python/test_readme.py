"""The README's Python blocks run as written, in order, in one namespace, and print what the
README shows after them; its method table names the whole pathloom module. (Its shell lines are
the test and demo commands themselves, the examples' command lines, which tests/python/
test_examples.py runs, and the package install, which tools/check_package.sh runs.)"""
import contextlib
import io
import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"
BLOCK = re.compile(r"```python\n(.*?)```\n(?:\nOutput[^\n]*:\n\n```text\n(.*?)```\n)?", re.S)


def section(title):
    text = README.read_text(encoding="utf-8")
    found = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    assert found, f"README has no section {title!r}"
    return found.group(1)


def blocks():
    """(code, shown output or None) for every Python block, in order."""
    return BLOCK.findall(README.read_text(encoding="utf-8"))


def test_every_python_block_prints_what_the_readme_shows(pathloom, pathloom_ext):
    found = blocks()
    assert len(found) >= 4
    names = {}
    core = section("The compact core")
    for code, shown in found:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            exec(compile(code, str(README), "exec"), names)
        out = printed.getvalue()
        assert shown, f"the block {code[:40]!r} shows no output"
        if code in core:
            # The agent's part depends on the cell link draws with rand(): only its form is fixed.
            route, stop = names["route"], names["mesh"].getPos()
            first, second = out.splitlines()
            assert first == shown.splitlines()[0]
            assert re.fullmatch(rf"goto gave {len(route)} waypoints; the agent stopped at "
                                rf"\({stop.x}, {stop.y}\) after {names['steps']} updates", second)
        else:
            assert out == shown, f"the block {code[:40]!r} printed:\n{out}"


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


def test_the_changelog_opens_with_the_modules_version(pathloom_ext):
    changelog = (README.parent / "CHANGELOG.md").read_text(encoding="utf-8")
    first = re.search(r"^## (\S+)$", changelog, re.M)
    assert first and first.group(1) == pathloom_ext.__version__
