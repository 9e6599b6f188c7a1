# Debian packages, one per install component: `cpack -G DEB` in the build folder.
#   libqzhtml-dev  headers, static library (or the shared library's link name), CMake package,
#                  qzhtml.pc
#   libqzhtml<so>  the shared library, only with BUILD_SHARED_LIBS
#   tintcat        the terminal tool and its manual
#   tintwise       the viewer, its desktop entry and icon
#   python3-qzhtml the Python module, with QZHTML_BUILD_PYTHON
# Dependencies on system libraries come from dpkg-shlibdeps; those between these packages
# from the components' dependencies, pinned to this version.
set(CPACK_PACKAGE_NAME qzhtml)
set(CPACK_PACKAGE_VENDOR "qzhtml developers")
set(CPACK_PACKAGE_CONTACT "qzhtml developers <dev@qzhtml.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENTS_ALL qzhtml_dev)
set(CPACK_DEBIAN_QZHTML_DEV_PACKAGE_NAME libqzhtml-dev)
set(CPACK_DEBIAN_QZHTML_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_QZHTML_DEV_DESCRIPTION "streaming HTML parser library for C++20 (development files)
qzhtml reads HTML forward through a callback or in blocks and hands the
document out one element at a time (tags, text, comments, declarations,
scripts, styles, ASP and PHP blocks, server-side includes), without
building a tree. This package holds the headers, the library to link, a
CMake package (find_package(qzhtml)) and a pkg-config file.")

get_target_property(qzhtml_type qzhtml TYPE)
if(qzhtml_type STREQUAL "SHARED_LIBRARY")
  set(runtime_package libqzhtml${QZHTML_SOVERSION})
  list(APPEND CPACK_COMPONENTS_ALL qzhtml_runtime)
  set(CPACK_DEBIAN_QZHTML_RUNTIME_PACKAGE_NAME ${runtime_package})
  set(CPACK_DEBIAN_QZHTML_RUNTIME_PACKAGE_SECTION libs)
  # A shlibs file, so that packages built against this one depend on it. Only the runtime
  # package holds a shared object, so the setting, which CPack takes for all, touches no other.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_COMPONENT_QZHTML_RUNTIME_DESCRIPTION "streaming HTML parser library for C++20
The shared library of qzhtml, a streaming HTML parser that hands a
document out one element at a time without building a tree.")
  set(CPACK_COMPONENT_QZHTML_DEV_DEPENDS qzhtml_runtime)
  # The programs need the library of the package beside them, which no installed package
  # describes yet: dpkg-shlibdeps is shown where it lies in the build folder, and the
  # dependency is the component's.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(program_depends qzhtml_runtime)
endif()

# A program's package, named after the program, whose component the program's install rules
# fill; it is built only when the program is.
macro(qzhtml_program_package program description)
  if(TARGET ${program})
    string(TOUPPER ${program} component)
    list(APPEND CPACK_COMPONENTS_ALL ${program})
    set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${program})
    set(CPACK_DEBIAN_${component}_PACKAGE_SECTION text)
    set(CPACK_COMPONENT_${component}_DEPENDS ${program_depends})
    set(CPACK_COMPONENT_${component}_DESCRIPTION "${description}")
  endif()
endmacro()
qzhtml_program_package(tintcat "list the elements of HTML files in a terminal, coloured by kind
tintcat prints one line per element of an HTML file (tag, text, comment,
declaration, script, style, ASP or PHP block, server-side include),
framed and coloured by kind, or one JSON object per element. It streams
its input, so memory stays bounded.")
qzhtml_program_package(tintwise "view the elements of an HTML file in a window, coloured by kind
Tintwise lists each element of an HTML file as a line of its own,
coloured by kind, with check boxes that choose which kinds to show.")

# The Python module, for the interpreter it was built with: Debian's python3 of the same
# minor version.
if(TARGET qzhtml_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qzhtml)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ${QZHTML_PYTHON_PACKAGE_DEPENDS})
  set(CPACK_COMPONENT_PYTHON_DEPENDS ${program_depends})
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "streaming HTML parser for Python 3
The Python module qzhtml: parse() hands an HTML document out one element
at a time (tags with their attributes, text, comments, declarations,
scripts, styles, ASP and PHP blocks, server-side includes) from bytes or
a binary file read in blocks, without building a tree; links() and text()
collect a document's links and readable text in C++.")
endif()

# Each component's description starts with its own summary line: the project's description
# would otherwise stand before it in every package.
block()
  set(CMAKE_PROJECT_DESCRIPTION "")
  include(CPack)
endblock()
