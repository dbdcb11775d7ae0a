"""Builds the pathloom distribution: setuptools runs the project's own CMake build.

build_ext configures, builds and installs the CMake tree into setuptools' build folder, so the
two extension modules and the stub packages land exactly where the wheel takes them from. The
version is the one project() gives in CMakeLists.txt, the single place it is written; the
modules get the same string from CMake at compile time.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def project_version():
    text = (HERE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(pathloom VERSION ([0-9.]+)", text, re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project(pathloom VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds every extension with one CMake run instead of setuptools' compiler calls."""

    def run(self):
        tree = Path(self.build_temp).resolve() / "cmake"
        target = Path(self.build_lib).resolve()
        jobs = os.environ.get("PATHLOOM_JOBS", str(min(6, os.cpu_count() or 1)))
        subprocess.check_call([
            "cmake", "-S", str(HERE), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPATHLOOM_PYTHON={sys.executable}", f"-DPATHLOOM_INSTALL_DIR={target}",
            "-DPATHLOOM_BUILD_TESTS=OFF", "-DPATHLOOM_BUILD_BENCH=OFF",
            "-DPATHLOOM_BUILD_EXAMPLES=OFF",
        ])
        subprocess.check_call(["cmake", "--build", str(tree), "-j", jobs,
                               "--target", "pathloom", "pathloom_ext"])
        subprocess.check_call(["cmake", "--install", str(tree)])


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
    ext_modules=[Extension("pathloom", sources=[]), Extension("pathloom_ext", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/: that is the CMake tree the repository's own tools use.
    options={"build": {"build_base": "build-pip"}},
    zip_safe=False,
)
