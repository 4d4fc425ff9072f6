# What `cmake --install` puts in place besides the binary, and the Debian package CPack builds.
# For a package or a system-wide install, configure with -DCMAKE_INSTALL_PREFIX=/usr.
include(GNUInstallDirs)

# The manual page, with this build's version and built-in server address filled in.
configure_file(${PROJECT_SOURCE_DIR}/man/velnor.1.in ${PROJECT_BINARY_DIR}/man/velnor.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/velnor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completions, each where its shell looks by default. Debian's zsh reads packaged functions
# from vendor-completions; everywhere else (and under /usr/local) site-functions is the place.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(velnor_zsh_default ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(velnor_zsh_default ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(VELNOR_ZSH_COMPLETION_DIR ${velnor_zsh_default} CACHE STRING
    "Where the zsh completion function is installed, under the install prefix")
install(FILES ${PROJECT_SOURCE_DIR}/completions/velnor.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velnor)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_velnor DESTINATION ${VELNOR_ZSH_COMPLETION_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/completions/velnor.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The licence and the notices of what is built into the program, in Debian's machine-readable
# copyright format, where Debian keeps each package's (scripts/package-tests.sh checks its stanzas
# against the linker's map). The shared libraries the program uses are Debian's own packages,
# which carry their licences.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: its library dependencies are read from the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velnor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velnor CLI maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velnor from the command line")
set(CPACK_PACKAGE_DESCRIPTION
    "velnor reaches the tools a company publishes in the Velnor business service: it reads the\n"
    "tool catalogue, turns words and flags into each tool's arguments, calls the tool and prints\n"
    "the answer as text or JSON. It signs in through the browser and keeps the sign-in in the\n"
    "keychain, or takes a key from VELNOR_KEY.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The keychain library is loaded when first needed rather than linked, so dpkg-shlibdeps cannot
# see it in the binary: name it here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
# A secret service keeps the sign-in and xdg-open starts the browser; neither is needed with a key.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
# The same package from every build of a commit: its times are SOURCE_DATE_EPOCH when set
# (scripts/package-tests.sh sets the commit's), its folders' modes fixed and the stripped
# program's build ID made from its own bytes (cmake/StagedFiles.cmake).
set(CPACK_VELNOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StagedFiles.cmake)
include(CPack)
