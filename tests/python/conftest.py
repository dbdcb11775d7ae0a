"""Loads the modules under test (pathloom and pathloom_ext) from one build folder, and only
from there.

The folder comes from PATHLOOM_MODULE_DIR (the repository's build/ by default). It goes
first on sys.path, and the run stops at once if the module cannot be imported from it:
a copy installed elsewhere must never be tested by mistake.
"""
import importlib
import os
import sys
from pathlib import Path

import pytest
from hypothesis import settings

REPO = Path(__file__).resolve().parents[2]
MODULE_DIR = Path(os.environ.get("PATHLOOM_MODULE_DIR", REPO / "build")).resolve()
sys.path.insert(0, str(MODULE_DIR))

# Property tests draw the same examples on every run and keep no example database in
# the current folder; no example is timed.
settings.register_profile("pathloom", derandomize=True, database=None, deadline=None)
settings.load_profile("pathloom")


def _load_module(name="pathloom"):
    try:
        module = importlib.import_module(name)
    except ImportError as error:
        pytest.exit(f"cannot import {name} from {MODULE_DIR}: {error} "
                    "(build it first, e.g. with bash tools/test.sh)", returncode=1)
    origin = Path(module.__file__).resolve()
    if origin.parent != MODULE_DIR:
        pytest.exit(f"{name} was imported from {origin}, not from {MODULE_DIR}: "
                    "the module under test is missing there", returncode=1)
    return module


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "measures_memory: reads the process's memory use; left out of the run under "
                   "AddressSanitizer, whose quarantine and shadow memory grow it by design")


def pytest_sessionstart(session):
    _load_module("pathloom")
    _load_module("pathloom_ext")


@pytest.fixture(scope="session")
def pathloom():
    """The pathloom module loaded from the build folder."""
    return _load_module("pathloom")


@pytest.fixture(scope="session")
def pathloom_ext():
    """The pathloom_ext module loaded from the build folder."""
    return _load_module("pathloom_ext")


@pytest.fixture(scope="session")
def module_dir():
    """The folder the module under test must come from."""
    return MODULE_DIR
