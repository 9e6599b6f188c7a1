"""Builds the Python package qzhtml (the metadata is in pyproject.toml): the extension
qzhtml._qzhtml (pybind11) beside the package's Python files, type stubs and py.typed.

The sources are those the CMake build lists (add_library(qzhtml ...) in CMakeLists.txt, the
module's in python/CMakeLists.txt). By default the library's are compiled into the
extension, so that a wheel needs nothing else. When QZHTML_LIBRARY_DIR names a CMake build
folder of the shared library (the Debian package's build), the extension links that library
and takes the headers CMake generated there instead.

The WARC reader (qzhtml::warc, behind qzhtml.warc) is left out unless QZHTML_WITH_WARC=1:
it needs zlib, and Debian's libz.a is not position-independent, so the extension would need
libz.so and the wheel would no longer stand alone. With QZHTML_WITH_WARC=1 (in either
mode) the reader's sources are compiled into the extension, which then links libz (never
libdeflate or brotli: gzip members are inflated with zlib, and br is reported as not
supported). Without it, qzhtml.warc's functions raise ImportError.
"""
import os
import re
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
CMAKE_LISTS = (ROOT / "CMakeLists.txt").read_text()
VERSION = re.search(r"project\(qzhtml VERSION ([0-9.]+)", CMAKE_LISTS)[1]
LIBRARY_DIR = os.environ.get("QZHTML_LIBRARY_DIR")
WITH_WARC = os.environ.get("QZHTML_WITH_WARC") == "1"

# The headers CMake generates (qzExport.h and qzVersion.h), made by CMake itself from
# cmake/Library.cmake for a stand-in project of the same name and version: configured only,
# nothing compiled. Compiled in with QZHTML_STATIC_DEFINE, the export macros are empty.
GENERATED_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(qzhtml VERSION {version} LANGUAGES CXX)
add_library(qzhtml STATIC "{root}/lib/src/qzHtmlNames.cpp")
include("{root}/cmake/Library.cmake")
"""


def generate_headers(folder):
    """Configures the stand-in project in folder; returns the folder of the headers."""
    source = folder / "project"
    source.mkdir(parents=True, exist_ok=True)
    text = GENERATED_PROJECT.format(version=VERSION, root=ROOT.as_posix())
    listfile = source / "CMakeLists.txt"
    if not listfile.exists() or listfile.read_text() != text:
        listfile.write_text(text)
    subprocess.run(["cmake", "-S", str(source), "-B", str(folder / "build")], check=True,
                   stdout=subprocess.DEVNULL)
    return folder / "build" / "include"


def cmake_sources(text, command, prefix=""):
    """The .cpp files that a CMake command such as "add_library(qzhtml" lists."""
    listed = re.search(re.escape(command) + r"\s+([^)]*)\)", text)[1].split()
    return [prefix + s for s in listed if s.endswith(".cpp")]


def library_sources():
    return cmake_sources(CMAKE_LISTS, "add_library(qzhtml")


class BuildExt(build_ext):
    """Has CMake write the generated headers into the build folder before compiling."""

    def build_extensions(self):
        if not LIBRARY_DIR:
            generated = generate_headers(Path(self.build_temp).resolve() / "generated")
            for ext in self.extensions:
                ext.include_dirs.insert(0, str(generated))
        super().build_extensions()


module_sources = cmake_sources((ROOT / "python/CMakeLists.txt").read_text(),
                               "Python3_add_library(qzhtml_python MODULE WITH_SOABI", "python/")
if LIBRARY_DIR:
    extension = Pybind11Extension(
        "qzhtml._qzhtml",
        module_sources,
        include_dirs=[os.path.join(LIBRARY_DIR, "include"), "lib/include"],
        library_dirs=[LIBRARY_DIR],
        libraries=["qzhtml"],
        cxx_std=20,
    )
    # A distribution splits the debug information off; pybind11 would leave none.
    extension.extra_compile_args = [a for a in extension.extra_compile_args if a != "-g0"]
else:
    extension = Pybind11Extension(
        "qzhtml._qzhtml",
        module_sources + library_sources(),
        include_dirs=["lib/include"],
        define_macros=[("QZHTML_STATIC_DEFINE", None)],
        cxx_std=20,
    )

if WITH_WARC:
    extension.sources += cmake_sources((ROOT / "warc/CMakeLists.txt").read_text(),
                                       "add_library(qzwarc STATIC", "warc/")
    extension.include_dirs.append("warc/include")
    extension.define_macros.append(("QZHTML_PY_WARC", None))
    extension.libraries.append("z")

# Each link mode builds in a folder of its own, so that a wheel never packs an extension that
# a build against the shared library (the Debian package's) or with the WARC reader left in
# setuptools' usual place.
BUILD_BASE = ("build/setuptools-shared" if LIBRARY_DIR else "build/setuptools") + (
    "-warc" if WITH_WARC else "")

ParallelCompile("QZHTML_BUILD_JOBS", default=0).install()
setup(version=VERSION, ext_modules=[extension], cmdclass={"build_ext": BuildExt},
      options={"build": {"build_base": BUILD_BASE}})
