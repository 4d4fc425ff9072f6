# velnor-<version>-windows-x64.zip unpacks into one folder of the same name: velnor.exe, LICENSE,
# a README.txt for Windows users and licences/ with the notice of each library linked into the
# program. Beside the zip, cmake/WritePackageManifests.cmake writes the manifests of the two
# Windows package managers (scoop and winget), with the zip's SHA-256.
set(VELNOR_DOWNLOAD_BASE_URL "https://downloads.invalid/velnor" CACHE STRING
    "Where the release zips are published (a placeholder until there is a release host): the scoop and winget manifests name <base>/<zip file name>")

install(TARGETS velnor RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
# Notepad and every other Windows editor show CR LF line ends right.
configure_file(${PROJECT_SOURCE_DIR}/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
# Tab completion in PowerShell, on the same engine as the other shells (velnor __complete).
install(FILES ${PROJECT_SOURCE_DIR}/completions/velnor.ps1 DESTINATION .)

# The notices of what is linked into velnor.exe (scripts/linked-components.sh checks the list
# against the linker's map): curl, zlib and utf8proc from the static builds of
# scripts/windows-deps.sh; from this machine's Debian packages the two JSON libraries, compiled in
# from their headers, the mingw-w64 runtime with winpthreads, and the GCC runtime (libstdc++,
# libgcc), all linked statically.
install(DIRECTORY ${VELNOR_WINDOWS_DEPS}/licences/ DESTINATION licences)
install(FILES /usr/share/doc/nlohmann-json3-dev/copyright DESTINATION licences RENAME nlohmann-json.txt)
install(FILES /usr/share/doc/rapidjson-dev/copyright DESTINATION licences RENAME rapidjson.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licences RENAME mingw-w64.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences RENAME gcc-runtime.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velnor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME velnor-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# CPack hands only its own variables to the script it runs after the zip is made.
set(CPACK_VELNOR_DOWNLOAD_BASE_URL ${VELNOR_DOWNLOAD_BASE_URL})
set(CPACK_VELNOR_DESCRIPTION "Velnor CLI: the Velnor business service from the command line")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WritePackageManifests.cmake)
# The same zip from every build of a commit: its times are SOURCE_DATE_EPOCH when set
# (scripts/windows-tests.sh sets the commit's), its folders' modes fixed (cmake/StagedFiles.cmake).
set(CPACK_VELNOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StagedFiles.cmake)
include(CPack)
