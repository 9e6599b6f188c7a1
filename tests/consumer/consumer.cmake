# Installs the library of the build BUILD_DIR into a scratch prefix, then builds and runs,
# against the installed files only: the consumer project through find_package, the same
# program through pkg-config, and the examples with their checks. Called by CTest (and by
# other_build.cmake) with SOURCE_DIR (the project), BUILD_DIR, WORK_DIR, GENERATOR, CXX,
# CXX_FLAGS, LINKER_FLAGS, LIBDIR, SHARED (whether the library is shared), VERSION, SOVERSION.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix} ${WORK_DIR}/consumer ${WORK_DIR}/examples)

foreach(component qzhtml_runtime qzhtml_dev)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
endforeach()
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(file include/qzhtml/qzHtmlParser.h include/qzhtml/qzExport.h include/qzhtml/qzVersion.h
             ${LIBDIR}/cmake/qzhtml/qzhtmlConfigVersion.cmake ${LIBDIR}/pkgconfig/qzhtml.pc)
  if(NOT file IN_LIST installed)
    message(FATAL_ERROR "not installed: ${file}\ninstalled: ${installed}")
  endif()
endforeach()
if(SHARED)
  set(library ${LIBDIR}/libqzhtml.so.${SOVERSION})
else()
  set(library ${LIBDIR}/libqzhtml.a)
endif()
if(NOT library IN_LIST installed)
  message(FATAL_ERROR "not installed: ${library}\ninstalled: ${installed}")
endif()

# A shared library exports the interface and keeps the rest to itself, the standard
# library's template objects among it; each symbol it exports has the version of its SONAME.
if(SHARED)
  run(nm -DC --defined-only ${prefix}/${library})
  expect("${run_output}" "qzhtml::THtmlReporter::ReadElement\\(\\)" "exported symbols")
  set(internal "qzhtml::(detail|scan)::|anonymous namespace|::Scan[A-Z]|CopyRun| [A-Za-z] std::|GrowBufferFor")
  if(run_output MATCHES "[^\n]*(${internal})[^\n]*")
    message(FATAL_ERROR "${library} exports an internal symbol: ${CMAKE_MATCH_0}")
  endif()
  run(readelf --dyn-syms --wide ${prefix}/${library})
  string(REGEX MATCHALL "[^\n]* (FUNC|OBJECT) +[A-Z]+ +DEFAULT +[0-9]+ [^\n]*" defined "${run_output}")
  foreach(line IN LISTS defined)
    if(NOT line MATCHES "@@QZHTML_${SOVERSION}( |$)")
      message(FATAL_ERROR "${library} exports a symbol without the version QZHTML_${SOVERSION}: ${line}")
    endif()
  endforeach()
  list(LENGTH defined count)
  if(count LESS 50)
    message(FATAL_ERROR "${library}: only ${count} versioned symbols found:\n${run_output}")
  endif()
endif()

set(toolchain -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
              "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
set(expected "3 elements, last on line 2, caught, qzhtml ${VERSION}\n")

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/consumer ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
expect("${run_output}" "^${expected}$" "consumer through find_package")

# Through pkg-config; the program finds a shared library by LD_LIBRARY_PATH, as pkg-config
# gives no run-time path.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --modversion qzhtml)
expect("${run_output}" "^${VERSION}\n$" "pkg-config --modversion")
run(pkg-config --cflags --libs qzhtml)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
set(pc_program ${WORK_DIR}/consumer/consumer_pc)
run(${CXX} -std=c++20 ${cxx_flags} ${SOURCE_DIR}/tests/consumer/main.cpp ${flags} ${linker_flags}
    -o ${pc_program})
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${pc_program})
expect("${run_output}" "^${expected}$" "consumer through pkg-config")

# Both programs use the library of the kind installed.
foreach(program ${WORK_DIR}/consumer/consumer ${pc_program})
  run(readelf -d ${program})
  if(SHARED)
    expect("${run_output}" "NEEDED[^\n]*libqzhtml\\.so\\.${SOVERSION}\\]" "${program}")
  elseif(run_output MATCHES "libqzhtml")
    message(FATAL_ERROR "${program} needs a shared qzhtml:\n${run_output}")
  endif()
endforeach()

# The examples, configured on their own.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/examples ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples)
run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/examples --output-on-failure)
