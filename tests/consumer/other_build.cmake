# Builds the library of the other kind (shared when the build under test is static, and the
# other way round) with tintcat in WORK_DIR/build, then runs the consumer and package checks
# on it. Called by CTest with SOURCE_DIR, WORK_DIR, GENERATOR, CXX, CXX_FLAGS, LINKER_FLAGS,
# BUILD_TYPE, WERROR, LIBDIR, SHARED, VERSION, SOVERSION, and PYTHON and PYTHON_DIR when the
# Python module is built too. The build folder is kept, so a second run only rebuilds what
# changed.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(BUILD_DIR ${WORK_DIR}/build)
set(python_options -DQZHTML_BUILD_PYTHON=OFF)
if(PYTHON)
  set(python_options -DQZHTML_BUILD_PYTHON=ON -DPython3_EXECUTABLE=${PYTHON})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} ${python_options}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DBUILD_SHARED_LIBS=${SHARED} -DQZHTML_WERROR=${WERROR} -DQZHTML_BUILD_TOOLS=ON
    -DQZHTML_BUILD_TESTS=OFF -DQZHTML_BUILD_EXAMPLES=OFF -DQZHTML_BUILD_VIEWER=OFF
    -DQZHTML_BUILD_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel 2)

include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)
set(PACKAGES libqzhtml-dev tintcat)
if(SHARED)
  list(APPEND PACKAGES libqzhtml${SOVERSION})
endif()
if(PYTHON)
  list(APPEND PACKAGES python3-qzhtml)
endif()
set(TINTCAT ${BUILD_DIR}/tintcat/tintcat)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)
