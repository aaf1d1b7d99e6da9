# What `cmake --install` puts where, under the chosen prefix:
#
#   bin/                    lexbridge, cpgen
#   share/man/man1/         lexbridge.1, cpgen.1 (rules in man/)
#   share/doc/tessary/      README.md
#   share/tessary/          cp932.dat, cp936.dat, cp949.dat
#   lib/cmake/Tessary/      the CMake package (CMakePackage.cmake)
#
# The table files are not kept in the repository: the build runs the cpgen it
# has just built, so the installed tables always match the installed program
# (in a cross build, through the emulator or as a build of the same sources
# for the build machine: cmake/TableWriter.cmake).
# The Debian package (debian/) installs this tree and adds what Debian wants
# of its own: the copyright file, the changelog, the compressed manual pages
# and documents.
# Included at the end of the top-level CMakeLists.txt, after the folders that
# define the program targets; each rule that needs a program checks for it, so
# the tree also configures while a program is still missing.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installs a program. A stripped install (`cmake --install --strip`) also
# drops the .comment and .note sections, as Debian's dh_strip does: they only
# name the tools that built the program, and lintian calls them unneeded.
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
  include(${CMAKE_CURRENT_LIST_DIR}/TableWriter.cmake)
  add_custom_command(
    OUTPUT ${TESSARY_TABLE_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_TABLE_DIR}
    COMMAND ${TESSARY_TABLE_WRITER} ${TESSARY_TABLE_DIR}
    DEPENDS ${TESSARY_TABLE_WRITER_DEPENDS}
    COMMENT "Writing the code page tables with ${TESSARY_TABLE_WRITER_WHAT}"
    VERBATIM)
  add_custom_target(tessary_tables ALL DEPENDS ${TESSARY_TABLE_FILES})
  set(TESSARY_TABLES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tessary)
  install(FILES ${TESSARY_TABLE_FILES} DESTINATION ${TESSARY_TABLES_INSTALL_DIR})
endif()

# Install the tree into a scratch prefix and check the result as a user would
# see it: as it is, and stripped under a umask that keeps everything private.
# Both run the tree's install rules, which write install_manifest.txt into
# the tree, so they never run at the same time. They run the installed
# programs on the build machine, so a cross build has neither.
if(TESSARY_TESTS AND TARGET lexbridge AND TARGET cpgen AND NOT CMAKE_CROSSCOMPILING)
  set(check_install
    -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DVERSION=${PROJECT_VERSION})
  add_test(NAME install.tree
    COMMAND ${CMAKE_COMMAND} ${check_install} -DSCRATCH=${PROJECT_BINARY_DIR}/install-test
      -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  add_test(NAME install.stripped
    COMMAND ${CMAKE_COMMAND} ${check_install} -DSCRATCH=${PROJECT_BINARY_DIR}/install-stripped-test
      -DSTRIP=ON -DUMASK=077 -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  set_tests_properties(install.tree install.stripped PROPERTIES RESOURCE_LOCK install_manifest)
endif()
