# Installs the library: the shared library alone in the component qzhtml_runtime; headers,
# the static library or the shared library's link name, the CMake package (find_package(qzhtml)
# gives qzhtml::qzhtml) and qzhtml.pc in qzhtml_dev.
include(CMakePackageConfigHelpers)
set(QZHTML_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzhtml)

install(TARGETS qzhtml EXPORT qzhtmlTargets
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
# prefix and the Debian package.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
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
