# Compresses one file the way Debian wants manual pages and changelogs:
# gzip at its highest level, without the file's name and time, so that the
# same input always gives the same bytes.
#
#   cmake -DGZIP=<gzip> -DIN=<file> -DOUT=<file.gz> -P gzip.cmake
#
# The result is written beside OUT first and renamed into place, so that a
# failed run never leaves a partial OUT that looks up to date.
if(NOT GZIP OR NOT IN OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DGZIP=<gzip> -DIN=<file> -DOUT=<file.gz> -P gzip.cmake")
endif()

get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(
  COMMAND "${GZIP}" -9 -n -c "${IN}"
  OUTPUT_FILE "${OUT}.part"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "gzip could not compress ${IN} (status ${status}):\n${errors}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
