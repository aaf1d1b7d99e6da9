# What `cmake --install` puts where, under the chosen prefix:
#
#   bin/                    lexbridge, cpgen
#   share/man/man1/         lexbridge.1, cpgen.1 (rules in man/)
#   share/doc/tessary/      README.md, LICENSE
#   share/tessary/          cp932.dat, cp936.dat, cp949.dat
#
# The table files are not kept in the repository: the build runs the cpgen it
# has just built, so the installed tables always match the installed program.
# Included at the end of the top-level CMakeLists.txt, after the folders that
# define the program targets; each rule that needs a program checks for it, so
# the tree also configures while a program is still missing.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET lexbridge)
  install(TARGETS lexbridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET cpgen)
  install(TARGETS cpgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
  install(FILES ${TESSARY_TABLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessary)
endif()

# Installs into a scratch prefix and checks the result as a user would see it.
if(TESSARY_TESTS AND TARGET lexbridge AND TARGET cpgen)
  add_test(NAME install.tree
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DPREFIX=${PROJECT_BINARY_DIR}/install-test
      -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
endif()
