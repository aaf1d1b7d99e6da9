# The CMake package that lets other projects run the installed programs from
# their builds (find_package(Tessary); what it gives is listed at the top of
# package/TessaryConfig.cmake.in). It is installed into lib/cmake/Tessary
# under the prefix, never lib/<multiarch>: find_package looks into lib/ for
# every project, but into lib/<multiarch> only for one that enables a
# language, and a project that only converts its resources may enable none.
#
# Included at the end of the top-level CMakeLists.txt, after Install.cmake,
# whose destinations it names.
if(NOT TARGET lexbridge OR NOT TARGET cpgen)
  return()  # the package imports both programs
endif()

include(CMakePackageConfigHelpers)
set(TESSARY_PACKAGE_INSTALL_DIR lib/cmake/Tessary)
set(TESSARY_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package-for-install)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/package/TessaryConfig.cmake.in
  ${TESSARY_PACKAGE_DIR}/TessaryConfig.cmake
  INSTALL_DESTINATION ${TESSARY_PACKAGE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_BINDIR TESSARY_TABLES_INSTALL_DIR)
# The programs run on the build machine whatever the consumer compiles for,
# so a consumer's pointer size is no reason to refuse the package.
write_basic_package_version_file(
  ${TESSARY_PACKAGE_DIR}/TessaryConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
install(FILES
    ${TESSARY_PACKAGE_DIR}/TessaryConfig.cmake
    ${TESSARY_PACKAGE_DIR}/TessaryConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/package/TessaryConvert.cmake
    ${CMAKE_CURRENT_LIST_DIR}/package/tessary_filter.cmake
  DESTINATION ${TESSARY_PACKAGE_INSTALL_DIR})

# Installs the tree into a scratch prefix, moves the prefix, and builds the
# project in consumer/ against it with each generator at hand, through a
# failed conversion and back, then runs the README's make rule the same way
# (check_consumer.cmake). Like the other install tests it writes
# install_manifest.txt into the tree. The consumer runs the installed
# lexbridge on the build machine, so a cross build does not check it here.
if(TESSARY_TESTS AND NOT CMAKE_CROSSCOMPILING)
  # Generators are separated by "|": a ";" would split the test's command.
  find_program(TESSARY_NINJA ninja)
  set(generators "Unix Makefiles")
  if(TESSARY_NINJA)
    string(APPEND generators "|Ninja")
  endif()
  add_test(NAME install.consumer
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DCONSUMER=${CMAKE_CURRENT_LIST_DIR}/consumer -DSCRATCH=${PROJECT_BINARY_DIR}/consumer-test
      -DVERSION=${PROJECT_VERSION} "-DGENERATORS=${generators}"
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -P ${CMAKE_CURRENT_LIST_DIR}/check_consumer.cmake)
  set_tests_properties(install.consumer PROPERTIES RESOURCE_LOCK install_manifest TIMEOUT 600)
endif()
