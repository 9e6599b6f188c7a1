# The library as a product: generated headers (export macro, version), symbol visibility and
# the shared library's version.
include(GenerateExportHeader)

# While the major version is 0, a minor release may change the interface: the shared
# library's name and the package's compatibility then follow major.minor.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(QZHTML_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(QZHTML_COMPATIBILITY SameMinorVersion)
else()
  set(QZHTML_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(QZHTML_COMPATIBILITY SameMajorVersion)
endif()

set(QZHTML_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
generate_export_header(qzhtml
  BASE_NAME QZHTML
  EXPORT_FILE_NAME ${QZHTML_GENERATED_INCLUDE}/qzhtml/qzExport.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qzVersion.h.in
  ${QZHTML_GENERATED_INCLUDE}/qzhtml/qzVersion.h @ONLY)
target_include_directories(qzhtml PUBLIC $<BUILD_INTERFACE:${QZHTML_GENERATED_INCLUDE}>)

# Only what the headers mark QZHTML_EXPORT leaves a shared library.
set_target_properties(qzhtml PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  VERSION ${PROJECT_VERSION}
  SOVERSION ${QZHTML_SOVERSION})
get_target_property(qzhtml_type qzhtml TYPE)
if(qzhtml_type STREQUAL "STATIC_LIBRARY")
  # Users of the static library must not ask to import its symbols.
  target_compile_definitions(qzhtml PUBLIC QZHTML_STATIC_DEFINE)
  set(QZHTML_PC_CFLAGS "-DQZHTML_STATIC_DEFINE")
else()
  set(QZHTML_PC_CFLAGS "")
endif()
