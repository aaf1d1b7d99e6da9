# Hardening of the programs that ship, as a Debian package built with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all would have them (dpkg-buildflags),
# each flag where the target takes it:
#
#   compile  -fstack-protector-strong   canaries in functions with arrays
#            -fstack-clash-protection   probes each page of a large stack frame
#                                       (ELF targets; Windows programs probe
#                                       their frames anyway, and mingw-w64's
#                                       GCC 12 crashes on the flag)
#            -fcf-protection            indirect-branch and return tracking
#                                       (CET: x86 ELF targets only; Windows
#                                       uses neither half without a marking
#                                       that the PE linker does not write)
#            -mbranch-protection=standard  the arm64 counterpart: signed
#                                       return addresses (PAC) and branch
#                                       targets (BTI), hint instructions that
#                                       older processors run as no-ops
#            -D_FORTIFY_SOURCE=2        checked memcpy, read, snprintf, ...
#            -Wformat -Werror=format-security
#   link     -z relro -z now            relocations made read-only at start-up
#                                       (ELF; a PE image has no such step)
#            -l:libssp.a                Windows: mingw-w64 keeps the stack
#                                       protector's and the checked calls'
#                                       code in libssp, linked statically so
#                                       the program needs no DLL for it
#            PIE                        the program loads at a random address
#                                       (a PE image is relocatable anyway: the
#                                       linker marks it DYNAMIC_BASE)
#
# The flags of the target are chosen by its system and processor
# (CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR: the toolchain file's in a
# cross build), then each compile flag is tried on the compiler, so a
# compiler that lacks one builds without it rather than failing. The
# mingw-w64 crash needs a large frame to show, so a trial does not find it:
# that flag is left out by target.
#
# A packager's flags come first: each of these is added only where the
# packager's CXXFLAGS (or LDFLAGS, for the link) say nothing of its kind, so
# `CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3"` keeps level 3 and gets the rest, a
# Debian build (debian/rules, with every flag from dpkg-buildflags) gets
# nothing twice, and `-fno-stack-protector` stays as the packager wrote it.
#
# Included from the top-level CMakeLists.txt before any target, so every
# target of the tree gets them. On by default, so the release preset and
# `make install` are hardened; the sanitizer builds (the asan preset, the
# fuzz targets) turn it off: their instrumentation checks more, and it does
# not intercept every checked call that _FORTIFY_SOURCE makes.
# bench/README.md has what the flags cost; cmake/check_hardening.cmake tests
# which flags a build gets.
if(TESSARY_FUZZ)
  set(tessary_hardening_default OFF)
else()
  set(tessary_hardening_default ON)
endif()
option(TESSARY_HARDENING "Build with the hardening flags of a Debian package"
  ${tessary_hardening_default})
if(NOT TESSARY_HARDENING)
  return()
endif()

# What the packager gave: the flags CMake took from CXXFLAGS and LDFLAGS (or
# from -DCMAKE_CXX_FLAGS=...), and those of the build type.
string(TOUPPER "${CMAKE_BUILD_TYPE}" tessary_build_type)
set(tessary_packager_compile_flags
  "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${tessary_build_type}}")
set(tessary_packager_link_flags
  "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${tessary_build_type}}")

# What the target is: an ELF or a PE program, and which processor family.
if(WIN32)
  set(tessary_elf FALSE)
else()
  set(tessary_elf TRUE)
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" tessary_processor)
set(tessary_x86 FALSE)
set(tessary_arm64 FALSE)
if(tessary_processor MATCHES "^(x86_64|amd64|i[3-6]86|x86)$")
  set(tessary_x86 TRUE)
elseif(tessary_processor MATCHES "^(aarch64|arm64)$")
  set(tessary_arm64 TRUE)
endif()

include(CheckCXXCompilerFlag)

# Adds the compile (COMPILE) or link (LINK) options that follow `pattern`,
# unless the packager's flags of that step already match the pattern. A
# compile option is added only if the compiler takes it (`flag` without a
# generator expression, as tried).
function(tessary_harden step pattern)
  if(step STREQUAL "COMPILE")
    set(given "${tessary_packager_compile_flags}")
  else()
    set(given "${tessary_packager_link_flags}")
  endif()
  if(given MATCHES "${pattern}")
    return()
  endif()
  if(step STREQUAL "COMPILE")
    foreach(flag IN LISTS ARGN)
      if(flag MATCHES "^-f|^-m")
        string(MAKE_C_IDENTIFIER "tessary_cxx_takes${flag}" taken)
        check_cxx_compiler_flag("${flag}" ${taken})
        if(NOT ${taken})
          return()
        endif()
      endif()
    endforeach()
    add_compile_options(${ARGN})
  else()
    add_link_options(${ARGN})
  endif()
endfunction()

tessary_harden(COMPILE "-f(no-)?stack-protector" -fstack-protector-strong)
if(tessary_elf)
  tessary_harden(COMPILE "-f(no-)?stack-clash-protection" -fstack-clash-protection)
endif()
if(tessary_elf AND tessary_x86)
  tessary_harden(COMPILE "-f(no-)?cf-protection" -fcf-protection)
endif()
if(tessary_arm64)
  tessary_harden(COMPILE "-mbranch-protection" -mbranch-protection=standard)
endif()
tessary_harden(COMPILE "-W(no-)?(error=)?format" -Wformat -Werror=format-security)
# glibc checks only optimised code and warns at -O0, so a Debug build goes
# without.
tessary_harden(COMPILE "_FORTIFY_SOURCE" $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
if(tessary_elf)
  tessary_harden(LINK "z[ ,]?(no)?relro" LINKER:-z,relro)
  tessary_harden(LINK "z[ ,]?(now|lazy)" LINKER:-z,now)
else()
  # Last on the link line, with the system's own libraries, so the archive
  # is searched for what every object and library before it needs (a
  # packager's -fstack-protector also reaches the link, where GCC adds
  # libssp itself; it is searched once more, harmlessly).
  string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -l:libssp.a")
endif()

if(tessary_elf AND NOT "${tessary_packager_compile_flags} ${tessary_packager_link_flags}"
    MATCHES "-f(no-)?(pie|PIE|pic|PIC)|(^| )-(no-)?pie")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
