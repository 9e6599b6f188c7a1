# Installs the library: the shared library alone in the component qzhtml_runtime; headers,
# the static library and/or the shared library's link name, the CMake package
# (find_package(qzhtml) gives qzhtml::qzhtml) and qzhtml.pc in qzhtml_dev.
include(CMakePackageConfigHelpers)
set(QZHTML_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzhtml)

# With a shared library, QZHTML_STATIC_TOO builds the static one beside it from the same
# sources, as libqzhtml.a and qzhtml::qzhtml_static, so that one install (a distribution's
# development package) holds both.
option(QZHTML_STATIC_TOO "With BUILD_SHARED_LIBS, also build and install the static library"
       OFF)
set(qzhtml_targets qzhtml)
get_target_property(qzhtml_type qzhtml TYPE)
if(QZHTML_STATIC_TOO AND qzhtml_type STREQUAL "SHARED_LIBRARY")
  get_target_property(qzhtml_sources qzhtml SOURCES)
  add_library(qzhtml_static STATIC ${qzhtml_sources})
  add_library(qzhtml::qzhtml_static ALIAS qzhtml_static)
  target_include_directories(qzhtml_static PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/lib/include>
    $<BUILD_INTERFACE:${QZHTML_GENERATED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(qzhtml_static PUBLIC cxx_std_20)
  target_compile_definitions(qzhtml_static PUBLIC QZHTML_STATIC_DEFINE)
  set_target_properties(qzhtml_static PROPERTIES
    OUTPUT_NAME qzhtml
    EXPORT_NAME qzhtml_static
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  qzhtml_warnings(qzhtml_static)
  list(APPEND qzhtml_targets qzhtml_static)
endif()

install(TARGETS ${qzhtml_targets} EXPORT qzhtmlTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qzhtml_dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qzhtml_runtime
          NAMELINK_COMPONENT qzhtml_dev)
install(DIRECTORY lib/include/qzhtml ${QZHTML_GENERATED_INCLUDE}/qzhtml
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT qzhtml_dev)
install(EXPORT qzhtmlTargets NAMESPACE qzhtml:: DESTINATION ${QZHTML_CMAKE_DIR}
  COMPONENT qzhtml_dev)
configure_package_config_file(cmake/qzhtmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qzhtmlConfig.cmake
  INSTALL_DESTINATION ${QZHTML_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qzhtmlConfigVersion.cmake
  COMPATIBILITY ${QZHTML_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/qzhtmlConfig.cmake
              ${PROJECT_BINARY_DIR}/qzhtmlConfigVersion.cmake
  DESTINATION ${QZHTML_CMAKE_DIR} COMPONENT qzhtml_dev)

# qzhtml.pc finds its prefix from its own place, so the same file serves an install into any
# prefix. Installed into /usr (a distribution's package) it names its folders plainly, so that
# pkg-config leaves out the system's own -I and -L.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}"
   OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QZHTML_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH QZHTML_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" QZHTML_PC_UP "${QZHTML_PC_UP}")
  set(QZHTML_PC_PREFIX "\${pcfiledir}/${QZHTML_PC_UP}")
endif()
set(QZHTML_PC_LIBDIR "\${prefix}")
set(QZHTML_PC_INCLUDEDIR "\${prefix}")
cmake_path(APPEND QZHTML_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
cmake_path(APPEND QZHTML_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(cmake/qzhtml.pc.in ${PROJECT_BINARY_DIR}/qzhtml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qzhtml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT qzhtml_dev)
