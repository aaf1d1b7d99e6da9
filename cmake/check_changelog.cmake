# Checks that the top entry of the package's changelog (debian/changelog,
# which gives the Debian package its version) is for the version that the
# programs print.
#
#   cmake -DCHANGELOG=<debian/changelog> -DVERSION=<version> -P check_changelog.cmake
if(NOT CHANGELOG OR NOT VERSION)
  message(FATAL_ERROR "usage: cmake -DCHANGELOG=<file> -DVERSION=<version> -P check_changelog.cmake")
endif()

file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT top MATCHES "^tessary \\(${version_pattern}\\) ")
  message(FATAL_ERROR "${CHANGELOG} begins with \"${top}\": "
    "add an entry for tessary ${VERSION} at its top")
endif()
message("${CHANGELOG} begins with the entry for tessary ${VERSION}")
