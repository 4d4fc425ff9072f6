# What differs between systems in the build, chosen here and nowhere else: which platform folders
# are compiled, the trusted roots' form, the system libraries each part links, and the options of
# the program itself. Every other CMake file of the program is the same on every system. (The top
# CMakeLists.txt finds the packages every system needs, each system where it keeps them; finding
# is not choosing.)
#
# A subfolder of a source folder is named for the platform whose interface its files call, and
# that name alone decides where it is compiled:
#   posix    every system but Windows
#   linux    Linux only
#   macos    macOS only
#   windows  Windows only (Win32: Schannel, BCrypt, CryptoAPI, the Credential Manager, Winsock)
#   openssl  every system whose TLS and hashing are OpenSSL's, which is all but Windows
if(WIN32)
  set(velnor_platform_folders windows)
elseif(APPLE)
  set(velnor_platform_folders posix macos openssl)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(velnor_platform_folders posix linux openssl)
else()
  message(FATAL_ERROR "velnor is built for Linux, macOS and Windows, not for ${CMAKE_SYSTEM_NAME}")
endif()

# The bundle of trusted roots compiled in by default: Homebrew's on macOS (found by
# cmake/Homebrew.cmake), Debian's ca-certificates elsewhere (the Windows build is made on Debian
# too). A person building elsewhere names one with -DVELNOR_CA_BUNDLE=<file>.
if(APPLE)
  set(default_ca_bundle "${velnor_homebrew_ca_bundle}")
  set(bundle_hint "brew install ca-certificates")
else()
  set(default_ca_bundle "/etc/ssl/certs/ca-certificates.crt")
  set(bundle_hint "apt-get install ca-certificates")
endif()
set(VELNOR_CA_BUNDLE "${default_ca_bundle}" CACHE FILEPATH
    "PEM bundle of trusted roots compiled into the binary")
if(NOT EXISTS "${VELNOR_CA_BUNDLE}" OR IS_DIRECTORY "${VELNOR_CA_BUNDLE}")
  message(FATAL_ERROR "The bundle of trusted roots to compile in, ${VELNOR_CA_BUNDLE}, is not "
                      "there. Install it (${bundle_hint}) or name a PEM file with "
                      "-DVELNOR_CA_BUNDLE=<file>.")
endif()

# Sets `out` to every .cpp of `folder` and of its platform folders compiled on this system.
function(velnor_sources out folder)
  set(patterns ${folder}/*.cpp)
  foreach(platform ${velnor_platform_folders})
    list(APPEND patterns ${folder}/${platform}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The trusted roots, compiled in at build time. velnor_trusted_roots(name pem...) makes an object
# library named `name` that defines compiled_in_roots() from the PEM bundles given, in the
# form the system's TLS library takes.
if(WIN32)
  # Schannel takes the PEM bundle itself, as a blob.
  function(velnor_trusted_roots name)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    string(REPLACE ";" "," inputs "${ARGN}")
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${inputs} -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/EmbedRootBundle.cmake
      DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/EmbedRootBundle.cmake
      COMMENT "Embedding the trusted root certificates for ${name}")
    add_library(${name} OBJECT ${output})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cli/src)
  endfunction()
else()
  # OpenSSL: DER certificates indexed by subject name, so that a TLS connection parses only the
  # root its chain names. The generator reads the PEM bundles with OpenSSL, as the program does;
  # it is made by the first call.
  function(velnor_trusted_roots name)
    if(NOT TARGET velnor_make_root_index)
      add_executable(velnor_make_root_index ${PROJECT_SOURCE_DIR}/cli/build_tools/make_root_index.cpp
                                            ${PROJECT_SOURCE_DIR}/cli/src/client/openssl/root_index.cpp
                                            ${PROJECT_SOURCE_DIR}/cli/src/client/openssl/refused_certificate.cpp)
      target_include_directories(velnor_make_root_index PRIVATE ${PROJECT_SOURCE_DIR}/cli/src)
      target_link_libraries(velnor_make_root_index PRIVATE OpenSSL::SSL OpenSSL::Crypto)
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND velnor_make_root_index ${output} ${ARGN}
      DEPENDS velnor_make_root_index ${ARGN}
      COMMENT "Indexing the trusted root certificates for ${name}")
    add_library(${name} OBJECT ${output})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cli/src)
  endfunction()
endif()

# The system libraries and packages the program's libraries link, once they are all made.
function(velnor_link_system_libraries)
  if(WIN32)
    # The Credential Manager (advapi32), the console and the command line (shell32 for the words,
    # ShellExecuteW for the browser).
    target_link_libraries(velnor_system PUBLIC advapi32 shell32)
    # The roots a person adds, read and checked with CryptoAPI (crypt32) for Schannel.
    target_link_libraries(velnor_client PUBLIC crypt32)
    # Winsock for the listener, BCrypt for hashing and random bytes.
    target_link_libraries(desktopauth PUBLIC ws2_32 bcrypt)
    # The listener's shared socket code includes this system's socket_api.hpp.
    target_include_directories(desktopauth PRIVATE ${PROJECT_SOURCE_DIR}/desktopauth/src/lib/windows)
    # The standard streams' shared headers include this system's console_carry.hpp.
    target_include_directories(velnor_system PUBLIC ${PROJECT_SOURCE_DIR}/cli/src/system/windows)
    return()
  endif()
  target_link_libraries(velnor_client PUBLIC OpenSSL::SSL OpenSSL::Crypto)
  target_link_libraries(desktopauth PUBLIC OpenSSL::Crypto)
  target_include_directories(desktopauth PRIVATE ${PROJECT_SOURCE_DIR}/desktopauth/src/lib/posix)
  target_include_directories(velnor_system PUBLIC ${PROJECT_SOURCE_DIR}/cli/src/system/posix)
  if(APPLE)
    # Keychain Services and the trust settings the system's roots are read from.
    target_link_libraries(velnor_system PUBLIC "-framework Security" "-framework CoreFoundation")
  else()
    # The Secret Service: libsecret (with GLib) is loaded at the first keychain use, not linked;
    # only its headers are used.
    pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
    target_include_directories(velnor_system PRIVATE ${LIBSECRET_INCLUDE_DIRS})
    target_compile_options(velnor_system PRIVATE ${LIBSECRET_CFLAGS_OTHER})
    target_link_libraries(velnor_system PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# The options of the shipped program, called where it is made (cli/CMakeLists.txt).
function(velnor_program_options program)
  if(WIN32)
    # The program carries its version, names and manifest as resources, compiled by the
    # toolchain's resource compiler (windres).
    enable_language(RC)
    set(velnor_manifest ${CMAKE_CURRENT_BINARY_DIR}/${program}.exe.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/windows/resources/velnor.exe.manifest.in ${velnor_manifest} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/windows/resources/velnor.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}.rc PROPERTIES
                                OBJECT_DEPENDS ${velnor_manifest})
    # No link time in the program's header, so that two builds of a commit make the same program.
    target_link_options(${program} PRIVATE -Wl,--no-insert-timestamp)
  else()
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
  # The linker's map of the program names every archive and object it took in: the packaging
  # tests check the shipped licence notices against it (scripts/linked-components.sh).
  if(NOT APPLE)
    target_link_options(${program} PRIVATE -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/${program}.map)
  endif()
  # The C++ runtime is linked in: as a shared library the loader spends more time binding its
  # symbols at every start than most commands spend doing their work (see bench/README.md).
  # The sanitizers bring their own shared runtime and are left as they are.
  # (Windows links everything statically anyway: see cmake/WindowsDependencies.cmake.)
  if(NOT VELNOR_SANITIZE AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
    # From the maths library the C++ runtime needs only the two calls that read and set the
    # rounding mode (its number formatting guards against a mode other than to-nearest). Taken
    # from the static archive they spare every start the loading of the whole shared library and
    # its resident pages, and --as-needed then drops it. Only in the optimised builds: at -Os the
    # compiler also calls maths functions whose static forms cannot go into a position-independent
    # program. They must come last on the line, after every archive that uses the runtime; the
    # variable is set in the calling folder, where the program is the only one linked.
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
      target_link_options(${program} PRIVATE -Wl,--as-needed)
      set(CMAKE_CXX_STANDARD_LIBRARIES
          "${CMAKE_CXX_STANDARD_LIBRARIES} -Wl,--push-state,-Bstatic -lstdc++ -l:libm.a -Wl,--pop-state"
          PARENT_SCOPE)
    endif()
  endif()
endfunction()
