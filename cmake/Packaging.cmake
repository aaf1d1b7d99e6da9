# The Debian package: `cmake --build <dir> --target package` (or `make
# package` at the top) writes tessary_<version>_<arch>.deb into the build
# tree. It holds exactly what `cmake --install` installs (see Install.cmake),
# under /usr.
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
set(CPACK_PACKAGE_DESCRIPTION
  "lexbridge converts Morvel-format resource files to the Tessary format; \
cpgen writes the code page table files for code pages 932, 936 and 949. \
The package also ships the table files themselves.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(TESSARY_PACKAGE_MAINTAINER "the Tessary authors" CACHE STRING
  "Maintainer field of the Debian package")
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

include(CPack)
