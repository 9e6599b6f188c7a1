# Install the library with a package config, so that find_package(qzhtml) gives qzhtml::qzhtml.
include(CMakePackageConfigHelpers)
install(TARGETS qzhtml EXPORT qzhtmlTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY lib/include/qzhtml DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qzhtmlTargets NAMESPACE qzhtml:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qzhtml)
configure_package_config_file(cmake/qzhtmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qzhtmlConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qzhtml)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qzhtmlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qzhtmlConfig.cmake ${PROJECT_BINARY_DIR}/qzhtmlConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qzhtml)
