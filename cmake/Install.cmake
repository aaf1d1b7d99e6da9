# What `cmake --install` puts where, under the chosen prefix:
#
#   bin/                    lexbridge, cpgen
#   share/man/man1/         lexbridge.1.gz, cpgen.1.gz (rules in man/)
#   share/doc/tessary/      README.md, copyright, changelog.gz
#   share/tessary/          cp932.dat, cp936.dat, cp949.dat
#   lib/cmake/Tessary/      the CMake package (CMakePackage.cmake); lib/ stands
#                           for CMAKE_INSTALL_LIBDIR (lib/<multiarch> when a
#                           Debian build configures the prefix /usr)
#
# The table files are not kept in the repository: the build runs the cpgen it
# has just built, so the installed tables always match the installed program.
# The documents are laid out as a Debian package wants them, and a prefix
# install gets the same files: copyright is written from LICENSE in Debian's
# machine-readable format (cmake/debian/copyright.cmake), and the changelog
# (cmake/debian/changelog, Debian's format) and the manual pages are
# compressed with gzip -9n, which gives the same bytes on every build.
# Included at the end of the top-level CMakeLists.txt, after the folders that
# define the program targets; each rule that needs a program checks for it, so
# the tree also configures while a program is still missing.
include(GNUInstallDirs)

set(TESSARY_DOC_DIR ${PROJECT_BINARY_DIR}/doc-for-install)
add_custom_command(
  OUTPUT ${TESSARY_DOC_DIR}/copyright
  COMMAND ${CMAKE_COMMAND}
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${TESSARY_DOC_DIR}/copyright
    -P ${CMAKE_CURRENT_LIST_DIR}/debian/copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/debian/copyright.cmake
  COMMENT "Writing the copyright file from LICENSE"
  VERBATIM)
tessary_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${TESSARY_DOC_DIR}/changelog.gz)
add_custom_target(tessary_docs ALL
  DEPENDS ${TESSARY_DOC_DIR}/copyright ${TESSARY_DOC_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    ${TESSARY_DOC_DIR}/copyright ${TESSARY_DOC_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installs a program. A stripped install (`cmake --install --strip`, and the
# package, which CPack strips) also drops the .comment and .note sections, as
# Debian's dh_strip does: they only name the tools that built the program,
# and lintian calls them unneeded.
function(tessary_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT CMAKE_STRIP)
    return()  # CMake strips nothing either
  endif()
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"${installed}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()

if(TARGET lexbridge)
  tessary_install_program(lexbridge)
endif()

if(TARGET cpgen)
  tessary_install_program(cpgen)

  set(TESSARY_TABLE_DIR ${PROJECT_BINARY_DIR}/tables-for-install)
  set(TESSARY_TABLE_FILES
    ${TESSARY_TABLE_DIR}/cp932.dat
    ${TESSARY_TABLE_DIR}/cp936.dat
    ${TESSARY_TABLE_DIR}/cp949.dat)
  add_custom_command(
    OUTPUT ${TESSARY_TABLE_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_TABLE_DIR}
    COMMAND cpgen ${TESSARY_TABLE_DIR}
    DEPENDS cpgen
    COMMENT "Writing the code page tables with the built cpgen"
    VERBATIM)
  add_custom_target(tessary_tables ALL DEPENDS ${TESSARY_TABLE_FILES})
  set(TESSARY_TABLES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tessary)
  install(FILES ${TESSARY_TABLE_FILES} DESTINATION ${TESSARY_TABLES_INSTALL_DIR})
endif()

# Install the tree into a scratch prefix, and build the package from it into
# a scratch folder and unpack it there; each checks the result as a user would
# see it. Both run the tree's install rules, which write install_manifest.txt
# into the tree, so they never run at the same time.
if(TESSARY_TESTS AND TARGET lexbridge AND TARGET cpgen)
  set(check_install
    -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DVERSION=${PROJECT_VERSION} -DLIBDIR=${CMAKE_INSTALL_LIBDIR})
  add_test(NAME install.tree
    COMMAND ${CMAKE_COMMAND} ${check_install} -DSCRATCH=${PROJECT_BINARY_DIR}/install-test
      -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  add_test(NAME install.package
    COMMAND ${CMAKE_COMMAND} ${check_install} -DSCRATCH=${PROJECT_BINARY_DIR}/package-test
      -DCPACK=${CMAKE_CPACK_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  set_tests_properties(install.tree install.package PROPERTIES RESOURCE_LOCK install_manifest)
  set_tests_properties(install.package PROPERTIES SKIP_REGULAR_EXPRESSION "dpkg is not installed")
endif()
