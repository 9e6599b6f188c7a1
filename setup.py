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
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
CMAKE_LISTS = (ROOT / "CMakeLists.txt").read_text()
VERSION = re.search(r"project\(qzhtml VERSION ([0-9.]+)", CMAKE_LISTS)[1]
LIBRARY_DIR = os.environ.get("QZHTML_LIBRARY_DIR")
WITH_WARC = os.environ.get("QZHTML_WITH_WARC") == "1"

# The headers CMake generates (cmake/Library.cmake), as they read for a static library.
VERSION_HEADER = (ROOT / "cmake/qzVersion.h.in").read_text()
for name, value in zip(("MAJOR", "MINOR", "PATCH"), VERSION.split(".")):
    VERSION_HEADER = VERSION_HEADER.replace(f"@PROJECT_VERSION_{name}@", value)
VERSION_HEADER = VERSION_HEADER.replace("@PROJECT_VERSION@", VERSION)
EXPORT_HEADER = """// qzExport.h: the export macros, empty for a library compiled into its user.
#pragma once
#define QZHTML_EXPORT
#define QZHTML_NO_EXPORT
#define QZHTML_DEPRECATED __attribute__((__deprecated__))
#define QZHTML_DEPRECATED_EXPORT QZHTML_EXPORT QZHTML_DEPRECATED
#define QZHTML_DEPRECATED_NO_EXPORT QZHTML_NO_EXPORT QZHTML_DEPRECATED
"""


def cmake_sources(text, command, prefix=""):
    """The .cpp files that a CMake command such as "add_library(qzhtml" lists."""
    listed = re.search(re.escape(command) + r"\s+([^)]*)\)", text)[1].split()
    return [prefix + s for s in listed if s.endswith(".cpp")]


def library_sources():
    return cmake_sources(CMAKE_LISTS, "add_library(qzhtml")


class BuildExt(build_ext):
    """Writes the generated headers into the build folder before compiling."""

    def build_extensions(self):
        if not LIBRARY_DIR:
            generated = Path(self.build_temp) / "generated"
            (generated / "qzhtml").mkdir(parents=True, exist_ok=True)
            for name, text in (("qzVersion.h", VERSION_HEADER), ("qzExport.h", EXPORT_HEADER)):
                path = generated / "qzhtml" / name
                if not path.exists() or path.read_text() != text:
                    path.write_text(text)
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
