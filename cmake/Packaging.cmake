# The Debian package: `cmake --build <dir> --target package` (or `make
# package` at the top) writes tessary_<version>_<arch>.deb into the build
# tree. It holds exactly what `cmake --install` installs (see Install.cmake),
# under /usr, and passes lintian without errors or warnings (.ci/run checks).
#
# Two builds of one commit give the same package byte for byte, whatever the
# folder, the clock and the umask: CPack's package is built again from its
# contents with fixed modes, owners, order and dates
# (debian/reproducible_deb.cmake), and the programs carry no path of the
# tree (-ffile-prefix-map in the top CMakeLists.txt).
#
# The package's dependencies are worked out by dpkg-shlibdeps from the
# programs' shared libraries when that tool is present; without it (a machine
# without dpkg-dev) the package names the C and C++ runtime libraries itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tessary authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Morvel-to-Tessary resource converter and code page table generator")
# The extended description: each line here is one line of the control file
# (at most 79 characters), and a blank line separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [[
Two command-line programs of the Tessary toolkit.

lexbridge is a filter: it reads a resource file in the Morvel format on
standard input and writes it in the Tessary format on standard output,
one numbered line per entry. It rewrites the Morvel text codes, drops
comments, and keeps or drops conditional sections by the symbols given
on its command line.

cpgen writes the code page table files cp932.dat, cp936.dat and
cp949.dat: lookup tables between the East Asian code pages 932, 936 and
949 and Unicode. The package also ships these three files, in
/usr/share/tessary.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(TESSARY_MAINTAINER_DEFAULT "the Tessary authors <tessary@example.org>")
set(TESSARY_PACKAGE_MAINTAINER "${TESSARY_MAINTAINER_DEFAULT}" CACHE STRING
  "Maintainer field of the Debian package: a name and a mail address in angle brackets")
# A build tree configured when the default was a name alone still has that
# name in its cache; it takes the new default. Any other value without an
# address is refused here rather than by lintian later.
if(NOT TESSARY_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  if(TESSARY_PACKAGE_MAINTAINER STREQUAL "the Tessary authors")
    set_property(CACHE TESSARY_PACKAGE_MAINTAINER PROPERTY VALUE "${TESSARY_MAINTAINER_DEFAULT}")
  else()
    message(FATAL_ERROR "TESSARY_PACKAGE_MAINTAINER is \"${TESSARY_PACKAGE_MAINTAINER}\": "
      "it must be a name and a mail address, as in \"${TESSARY_MAINTAINER_DEFAULT}\"")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

find_program(TESSARY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESSARY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# The package's changelog (Install.cmake) must have an entry for the version
# being packaged: its first line names the package and that version.
set(TESSARY_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSARY_CHANGELOG})
file(STRINGS ${TESSARY_CHANGELOG} TESSARY_CHANGELOG_TOP LIMIT_COUNT 1)
string(REPLACE "." "\\." TESSARY_VERSION_PATTERN ${PROJECT_VERSION})
if(NOT TESSARY_CHANGELOG_TOP MATCHES "^${CPACK_PACKAGE_NAME} \\(${TESSARY_VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "${TESSARY_CHANGELOG} begins with \"${TESSARY_CHANGELOG_TOP}\": "
    "add an entry for ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION} at its top")
endif()

# The date of that entry, from its trailer line (" -- name <mail>  date"),
# is the date of every member of the package unless SOURCE_DATE_EPOCH is set
# when it is built.
file(STRINGS ${TESSARY_CHANGELOG} TESSARY_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- [^<>]*<[^<>]*>  " "" TESSARY_CHANGELOG_DATE "${TESSARY_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${TESSARY_CHANGELOG_DATE}" +%s
  OUTPUT_VARIABLE CPACK_TESSARY_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT CPACK_TESSARY_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${TESSARY_CHANGELOG}: no date in the top entry's trailer line "
    "\"${TESSARY_CHANGELOG_TRAILER}\"")
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/reproducible_deb.cmake)

include(CPack)
