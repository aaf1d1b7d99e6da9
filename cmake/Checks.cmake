# Tests of the build's own rules, beside those of the programs:
#
# package.copyright  debian/copyright says what LICENSE says.
# package.changelog  debian/changelog, which gives the Debian package its
#                    version, begins with the version the programs print.
# build.hardening    the hardening flags that cmake/Hardening.cmake adds beside
#                    a packager's CXXFLAGS and LDFLAGS: none of a kind the
#                    packager gives, and no warning for it (it configures the
#                    tree afresh four times in scratch folders).
if(NOT TESSARY_TESTS)
  return()
endif()

add_test(NAME package.copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    -DCOPYRIGHT=${PROJECT_SOURCE_DIR}/debian/copyright
    -P ${CMAKE_CURRENT_LIST_DIR}/check_copyright.cmake)
add_test(NAME package.changelog
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/debian/changelog
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/check_changelog.cmake)
# The flags' check configures native builds; a cross build has its own.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME build.hardening
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DSCRATCH=${PROJECT_BINARY_DIR}/hardening-test -DCXX=${CMAKE_CXX_COMPILER}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_hardening.cmake)
endif()
