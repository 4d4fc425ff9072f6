# Run by CPack once a package's files are staged (CPACK_PRE_BUILD_SCRIPTS), so that two builds of
# the same commit make the same package, whatever the folder, the compiler cache and the umask:
# every staged folder gets mode 0755 (CMake creates them through the umask), and each stripped ELF
# program (bin/velnor) the build ID of its own bytes (scripts/stable-build-id.sh). The files' own
# modes are the install rules', their times SOURCE_DATE_EPOCH's.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  elseif(path MATCHES "/bin/velnor$")
    execute_process(COMMAND bash "${CPACK_VELNOR_SOURCE_DIR}/scripts/stable-build-id.sh" "${path}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
