# Builds the Debian packages of the build BUILD_DIR with cpack, checks their names, contents
# and dependencies, unpacks them into a scratch folder with dpkg-deb -x and runs the
# unpacked programs there. Called by CTest (and by other_build.cmake) with SOURCE_DIR,
# BUILD_DIR, WORK_DIR, LIBDIR, SHARED, VERSION, SOVERSION, PACKAGES (the package names
# expected), TINTCAT (the build's tintcat, whose output the unpacked one must repeat), and
# PYTHON and PYTHON_DIR (the interpreter that imports the unpacked module, the folder it must
# be in, relative to /usr) with the Python package.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(debs ${WORK_DIR}/debs)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${debs} ${root})

# expect_files(PATH...): each is in the listing of the package at hand.
macro(expect_files)
  foreach(file ${ARGN})
    expect("${contents}" "\\./${file}( |\n)" "${name}: contents")
  endforeach()
endmacro()

run(${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${debs})
file(GLOB files ${debs}/*.deb)
set(runtime libqzhtml${SOVERSION})
set(found "")
foreach(deb IN LISTS files)
  run(dpkg-deb -f ${deb} Package)
  string(STRIP "${run_output}" name)
  if(NOT name IN_LIST PACKAGES)
    message(FATAL_ERROR "unexpected package ${name} (${deb}); expected ${PACKAGES}")
  endif()
  list(APPEND found ${name})
  run(dpkg-deb -f ${deb} Version)
  expect("${run_output}" "^${VERSION}\n$" "${name}: version")
  run(dpkg-deb -f ${deb} Description)
  set(description "${run_output}")
  run(dpkg-deb -f ${deb} Depends)
  set(depends "${run_output}")
  run(dpkg-deb -c ${deb})
  set(contents "${run_output}")

  # Dependencies on system libraries come from dpkg-shlibdeps; on the library package, when
  # it is shared, pinned to this version.
  if(name MATCHES "^libqzhtml")
    expect("${description}" "^streaming HTML parser library" "${name}: description")
  elseif(name STREQUAL "python3-qzhtml")
    expect("${description}" "^streaming HTML parser for Python 3" "${name}: description")
  else()
    expect("${description}" "^(list|view) the elements of " "${name}: description")
  endif()
  if(name STREQUAL "libqzhtml-dev")
    expect_files(usr/include/qzhtml/qzHtmlParser.h usr/include/qzhtml/qzVersion.h
                 usr/${LIBDIR}/cmake/qzhtml/qzhtmlConfig.cmake usr/${LIBDIR}/pkgconfig/qzhtml.pc)
    if(SHARED)
      expect_files(usr/${LIBDIR}/libqzhtml.so)
      expect("${depends}" "^${runtime} \\(= ${VERSION}\\)" "${name}: depends")
    else()
      expect_files(usr/${LIBDIR}/libqzhtml.a)
    endif()
  elseif(name STREQUAL runtime)
    expect_files(usr/${LIBDIR}/libqzhtml.so.${SOVERSION})
    run(dpkg-deb --info ${deb} shlibs)
    expect("${run_output}" "^libqzhtml ${SOVERSION} ${runtime} \\(>= ${VERSION}\\)"
           "${name}: shlibs")
    expect("${depends}" "libc6.*libstdc\\+\\+6|libstdc\\+\\+6.*libc6" "${name}: depends")
  elseif(name STREQUAL "tintcat")
    expect_files(usr/bin/tintcat usr/share/man/man1/tintcat.1.gz)
    expect("${depends}" "libc6.*libstdc\\+\\+6|libstdc\\+\\+6.*libc6" "${name}: depends")
  elseif(name STREQUAL "python3-qzhtml")
    expect_files(usr/${PYTHON_DIR}/qzhtml/__init__.py usr/${PYTHON_DIR}/qzhtml/_qzhtml.pyi
                 usr/${PYTHON_DIR}/qzhtml/py.typed)
    expect("${contents}" "\\./usr/${PYTHON_DIR}/qzhtml/_qzhtml\\.cpython-[^ \n/]*\\.so\n"
           "${name}: contents")
    expect("${depends}" "python3 \\(>= 3\\.[0-9]+~\\), python3 \\(<< 3\\.[0-9]+\\)" "${name}: depends")
    expect("${depends}" "libc6.*libstdc\\+\\+6|libstdc\\+\\+6.*libc6" "${name}: depends")
  elseif(name STREQUAL "tintwise")
    expect_files(usr/bin/tintwise usr/share/applications/tintwise.desktop
                 usr/share/icons/hicolor/scalable/apps/tintwise.svg)
    expect("${depends}" "libqt6widgets6" "${name}: depends")
  endif()
  if(name MATCHES "^(tint|python3-)")
    if(SHARED)
      expect("${depends}" "${runtime} \\(= ${VERSION}\\)" "${name}: depends")
    elseif(depends MATCHES "libqzhtml")
      message(FATAL_ERROR "${name} depends on the library it has linked in: ${depends}")
    endif()
  endif()
  run(dpkg-deb -x ${deb} ${root})
endforeach()
foreach(name IN LISTS PACKAGES)
  if(NOT name IN_LIST found)
    message(FATAL_ERROR "no package ${name} among ${files}")
  endif()
endforeach()

# The unpacked tintcat, with the unpacked library if it is shared, lists a page as the
# build's own tintcat does.
set(env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/${LIBDIR})
set(page ${SOURCE_DIR}/examples/data/menu.html)
if("tintcat" IN_LIST PACKAGES)
  run(${env} ${root}/usr/bin/tintcat --version)
  expect("${run_output}" "^tintcat \\(qzhtml\\) ${VERSION}\n" "unpacked tintcat --version")
  run(${env} ${root}/usr/bin/tintcat --color=always ${page})
  set(listed "${run_output}")
  run(${TINTCAT} --color=always ${page})
  if(NOT listed STREQUAL run_output OR listed STREQUAL "")
    message(FATAL_ERROR
            "the unpacked tintcat lists ${page} as:\n${listed}\nthe build's as:\n${run_output}")
  endif()
  run(gzip -dc ${root}/usr/share/man/man1/tintcat.1.gz)
  expect("${run_output}" "\n\\.TH TINTCAT \"1\" [^\n]* \"qzhtml ${VERSION}\"" "tintcat.1")
  expect("${run_output}" "\n\\.SH NAME\ntintcat \\\\- " "tintcat.1")
endif()
if("python3-qzhtml" IN_LIST PACKAGES)
  # The unpacked module, not one installed elsewhere, parses the page.
  run(${env} PYTHONPATH=${root}/usr/${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1 ${PYTHON} -c [[
import sys, qzhtml
assert qzhtml.__file__.startswith(sys.argv[1]), qzhtml.__file__
with open(sys.argv[2], "rb") as f:
    elements = list(qzhtml.parse(f))
    f.seek(0)
    links = qzhtml.links(f)
print(qzhtml.__version__, len(elements), [v.decode() for v, _ in links])
]] ${root} ${page})
  expect("${run_output}" "^${VERSION} [1-9][0-9]* \\['style.css', 'menu.js', '/menu.html', 'fish.png', 'order.html'\\]\n$" "unpacked python3-qzhtml")
endif()
if("tintwise" IN_LIST PACKAGES)
  run(${env} ${root}/usr/bin/tintwise --version)
  expect("${run_output}" "^tintwise ${VERSION}\n" "unpacked tintwise --version")
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    run(${DESKTOP_FILE_VALIDATE} ${root}/usr/share/applications/tintwise.desktop)
  else()
    message(STATUS "desktop-file-validate not found: the desktop entry is not validated")
  endif()
endif()
