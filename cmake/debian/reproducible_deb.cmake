# Rebuilds each Debian package that CPack has just written so that its bytes
# depend on its contents alone, not on the folder, the clock or the umask of
# the build. CPack runs it after writing the packages
# (CPACK_POST_BUILD_SCRIPTS), with CPACK_PACKAGE_FILES naming them.
#
# CPack's own archive takes the modes of the staged files, which the umask
# decides, for the ar members and the folders. Here the package is unpacked
# and built again with dpkg-deb from a tree where
#   - every folder and program is 0755 and every other file 0644;
#   - every file, folder and archive member carries one date: SOURCE_DATE_EPOCH
#     when the packaging run has it, else the date of the changelog's top
#     entry (CPACK_TESSARY_CHANGELOG_EPOCH, from Packaging.cmake);
#   - dpkg-deb gives every member owner root:root (0/0) and sorts them by name.
find_program(TESSARY_DPKG_DEB dpkg-deb)
if(NOT TESSARY_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is needed to build the Debian package (Debian package dpkg)")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch "${CPACK_TESSARY_CHANGELOG_EPOCH}")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the source date \"${epoch}\" is not a number of seconds since 1970")
endif()

# Runs a command and fails the packaging, with what it printed, unless it
# ends with status 0.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (status ${status}):\n${output}")
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  run("${TESSARY_DPKG_DEB}" --raw-extract "${deb}" "${tree}")
  run(find "${tree}" -type d -exec chmod 0755 {} +)
  run(find "${tree}" -type f -perm /111 -exec chmod 0755 {} +)
  run(find "${tree}" -type f ! -perm /111 -exec chmod 0644 {} +)
  run(find "${tree}" -exec touch -h -d @${epoch} {} +)
  file(REMOVE "${deb}")
  run("${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${epoch}
    "${TESSARY_DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}" "${deb}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
