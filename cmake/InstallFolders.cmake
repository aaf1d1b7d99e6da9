# The folders that an install creates are readable by everyone, whatever the
# umask of the one who installs. Each install rule gives its files their
# modes, but CMake creates the folders on the way with mkdir, which the umask
# restricts (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS too): under umask 077
# they would be private to the installer, and the world-readable files in
# them out of everyone else's reach.
#
# tessary_install_folders_begin()  the first install rule: notes whether the
#                                  prefix (under DESTDIR) is there yet.
# tessary_install_folders_end()    the last install rule: gives read and
#                                  search to everyone (chmod go+rx) on each
#                                  folder between the prefix and an installed
#                                  file, and on the prefix if this install
#                                  made it. A folder that already let everyone
#                                  in is left as it was.
#
# Windows folders have no such modes, so there both do nothing.
function(tessary_install_folders_begin)
  if(WIN32)
    return()
  endif()
  install(CODE [[
    if(EXISTS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      set(tessary_install_made_prefix FALSE)
    else()
      set(tessary_install_made_prefix TRUE)
    endif()
  ]])
endfunction()

function(tessary_install_folders_end)
  if(WIN32)
    return()
  endif()
  install(CODE [[
    set(tessary_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(tessary_folders "")
    if(tessary_install_made_prefix)
      list(APPEND tessary_folders "${tessary_root}")
    endif()
    foreach(tessary_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      get_filename_component(tessary_folder "${tessary_file}" DIRECTORY)
      string(FIND "${tessary_folder}" "${tessary_root}/" tessary_at)
      while(tessary_at EQUAL 0)
        list(APPEND tessary_folders "${tessary_folder}")
        get_filename_component(tessary_folder "${tessary_folder}" DIRECTORY)
        string(FIND "${tessary_folder}" "${tessary_root}/" tessary_at)
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES tessary_folders)
    if(tessary_folders)
      execute_process(COMMAND chmod go+rx ${tessary_folders} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ]])
endfunction()
