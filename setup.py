"""Builds the pathloom distribution with CMake through scikit-build.

The version is the one project() gives in CMakeLists.txt, the single place it is written;
the modules get the same string from CMake at compile time.
"""
import re
import sys
from pathlib import Path

from skbuild import setup

HERE = Path(__file__).resolve().parent


def project_version():
    text = (HERE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(pathloom VERSION ([0-9.]+)", text, re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project(pathloom VERSION ...)")
    return found.group(1)


setup(
    name="pathloom",
    version=project_version(),
    description="Navigation meshes for characters moving over a walkable surface",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    author="the pathloom developers",
    license="MIT",
    license_files=["LICENSE"],
    classifiers=[
        "License :: OSI Approved :: MIT License",
        "Programming Language :: C++",
        "Programming Language :: Python :: 3",
        "Typing :: Typed",
    ],
    python_requires=">=3.9",
    install_requires=["numpy"],
    # Everything (the two modules and the stub packages) comes from CMake's install step.
    packages=[],
    cmake_args=[
        f"-DPATHLOOM_PYTHON={sys.executable}",
        "-DPATHLOOM_BUILD_TESTS=OFF",
        "-DPATHLOOM_BUILD_BENCH=OFF",
        "-DPATHLOOM_BUILD_EXAMPLES=OFF",
    ],
)
