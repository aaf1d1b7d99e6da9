# Checks that the package's copyright file (debian/copyright, Debian's
# machine-readable format) says what the repository's LICENSE says, so that
# the two never disagree.
#
#   cmake -DLICENSE=<LICENSE> -DCOPYRIGHT=<debian/copyright> -P check_copyright.cmake
#
# LICENSE is the MIT licence: a title line, the line "Copyright (c) YEARS
# HOLDER", then the licence text. The copyright file must name that holder for
# every file, and the licence by its short name in that format, Expat (the
# format's name for this text of the MIT licence), followed by the text with
# each line indented by one space and each blank line written as " .".
if(NOT LICENSE OR NOT COPYRIGHT)
  message(FATAL_ERROR "usage: cmake -DLICENSE=<file> -DCOPYRIGHT=<file> -P check_copyright.cmake")
endif()

file(READ "${LICENSE}" text)
if(NOT text MATCHES "^MIT License\n")
  message(FATAL_ERROR "${LICENSE} does not begin with \"MIT License\"")
endif()
if(NOT text MATCHES "\nCopyright \\([cC]\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "${LICENSE} holds no line \"Copyright (c) ...\"")
endif()
set(holder "${CMAKE_MATCH_1}")
set(terms "${CMAKE_MATCH_2}")
string(REGEX REPLACE "^\n+" "" terms "${terms}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REGEX REPLACE "\n\n+" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms " ${terms}")

set(expected
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tessary

Files: *
Copyright: ${holder}
License: Expat
${terms}
")
file(READ "${COPYRIGHT}" actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${COPYRIGHT} does not say what ${LICENSE} says; it should read:\n"
    "${expected}")
endif()
message("${COPYRIGHT} agrees with ${LICENSE}")
