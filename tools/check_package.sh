#!/usr/bin/env bash
# Checks the Python distribution as a user gets it: builds and installs the repository's
# committed tree into a fresh virtual environment (system packages visible, no network, no
# build isolation), builds a wheel from the same tree, imports both modules from outside the
# clone, and runs Debian's mypy on one example that must pass and one that must fail.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

step "package check in $work"
# A clone, so that only what is committed is packaged and the build tree (build-pip/) stays in
# the temporary folder; the wheel reuses the CMake build the install made.
git clone --quiet --no-hardlinks "$PATHLOOM_REPO" "$work/clone"
"$PATHLOOM_PY" -m venv --system-site-packages "$work/venv"
py="$work/venv/bin/python"
(cd "$work/clone" && "$py" -m pip install --quiet --no-build-isolation --no-deps --no-index . \
    >"$work/install.log" 2>&1) || { tail -n 40 "$work/install.log" >&2; exit 1; }
(cd "$work/clone" && "$py" -m pip wheel --quiet --no-build-isolation --no-deps --no-index \
    -w "$work/wheels" . >"$work/wheel.log" 2>&1) || { tail -n 40 "$work/wheel.log" >&2; exit 1; }

wheel="$(ls "$work"/wheels/pathloom-*.whl)"
"$py" - "$wheel" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
need = ["pathloom-stubs/__init__.pyi", "pathloom_ext-stubs/__init__.pyi"]
missing = [n for n in need if n not in names]
modules = [n for n in names if n.startswith(("pathloom.", "pathloom_ext.")) and n.endswith(".so")]
licence = [n for n in names if n.endswith(".dist-info/LICENSE")]
if missing or len(modules) != 2 or not licence:
    sys.exit(f"the wheel lacks {missing or ''} {'' if len(modules) == 2 else 'a module'} "
             f"{'' if licence else 'LICENSE'}: {names}")
print("wheel:", ", ".join(sorted(modules + need + licence)))
PY

cd "$work"
"$py" - <<'PY'
import importlib.metadata, os, pathlib
import pathloom, pathloom_ext
for module in (pathloom, pathloom_ext):
    where = pathlib.Path(module.__file__).resolve()
    assert "site-packages" in where.parts, f"{module.__name__} imported from {where}"
version = importlib.metadata.version("pathloom")
assert version == pathloom_ext.__version__, (version, pathloom_ext.__version__)
meta = importlib.metadata.metadata("pathloom")
assert meta["License"] == "MIT", meta["License"]
print(f"installed pathloom {version} (License: {meta['License']}) from {os.path.dirname(pathloom.__file__)}")
PY

examples="$PATHLOOM_REPO/tools/package_check"
"$py" "$examples/typed_ok.py" >/dev/null
"$py" -m mypy --no-incremental --strict "$examples/typed_ok.py"
# mypy keeps quiet about errors inside installed stubs, so each stub is checked on its own too.
for stub in "$PATHLOOM_REPO/python/pathloom.pyi" "$PATHLOOM_REPO/python/pathloom_ext.pyi"; do
    "$py" -m mypy --no-incremental --strict "$stub"
done
if "$py" -m mypy --no-incremental "$examples/typed_error.py" >"$work/mypy_error.log" 2>&1; then
    echo "mypy accepted $examples/typed_error.py, which has type errors" >&2
    exit 1
fi
grep -q 'Incompatible types in assignment' "$work/mypy_error.log" || { cat "$work/mypy_error.log" >&2; exit 1; }
echo "mypy: the typed example passes, the wrong one fails as it should"
