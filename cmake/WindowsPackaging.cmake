# velnor-<version>-windows-x64.zip, as portable-program manifests take it: velnor.exe at the top,
# the README and the licences of the libraries linked into it (from Debian's source packages, kept
# by scripts/windows-deps.sh beside the libraries).
install(TARGETS velnor RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/completions/velnor.ps1 DESTINATION .)
install(DIRECTORY ${VELNOR_WINDOWS_DEPS}/licences/ DESTINATION licences)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velnor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME velnor-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
