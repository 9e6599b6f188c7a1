# Builds the library of the other kind (shared when the build under test is static, and the
# other way round) in WORK_DIR/build, then runs the consumer checks on it. Called by CTest
# with SOURCE_DIR, WORK_DIR, GENERATOR, CXX, CXX_FLAGS, LINKER_FLAGS, BUILD_TYPE, WERROR,
# LIBDIR, SHARED, VERSION, SOVERSION. The build folder is kept, so a second run only rebuilds
# what changed.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(BUILD_DIR ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} -DQZHTML_BUILD_PYTHON=OFF
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DBUILD_SHARED_LIBS=${SHARED} -DQZHTML_WERROR=${WERROR} -DQZHTML_BUILD_TOOLS=OFF
    -DQZHTML_BUILD_TESTS=OFF -DQZHTML_BUILD_EXAMPLES=OFF -DQZHTML_BUILD_VIEWER=OFF
    -DQZHTML_BUILD_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel 2)

include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)
