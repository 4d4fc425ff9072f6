# The libraries of the portable Linux programs (VELNOR_PORTABLE=ON): OpenSSL, libcurl (HTTP and
# HTTPS only), zlib and utf8proc are static builds made by scripts/portable-deps.sh, which prints
# the folder to pass as VELNOR_PORTABLE_DEPS; the JSON libraries are headers only; the C++ runtime
# is linked in as in every Linux build (cli/CMakeLists.txt). Only the C library is left to the
# system, and libsecret is still loaded at the first keychain use, as in the .deb's program.
# The same targets are made as the other systems' (CURL::libcurl, OpenSSL::SSL and
# OpenSSL::Crypto, velnor_utf8proc, nlohmann_json::nlohmann_json, velnor_rapidjson), so nothing
# else in the build knows which kind it is. The aarch64 program is cross-built with
# cmake/aarch64-linux-gnu.cmake.
set(VELNOR_PORTABLE_DEPS "" CACHE PATH
    "Folder with include/ and lib/ of the static OpenSSL, libcurl, zlib and utf8proc (scripts/portable-deps.sh)")
if(NOT EXISTS "${VELNOR_PORTABLE_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "Pass -DVELNOR_PORTABLE_DEPS=$(scripts/portable-deps.sh <architecture>)")
endif()
set(deps ${VELNOR_PORTABLE_DEPS})
# The tests are the Linux build's own, run against these programs (scripts/portable-tests.sh); a
# portable build makes only the programs they start.
set(VELNOR_TESTS OFF)

# The programs the build itself runs (the TLS library check, the roots' indexer) link the
# compiler's shared C++ runtime, which asks for a newer glibc than the one the portable build links
# against (scripts/portable-sysroot.sh): the linker is told to leave that to the loader, and this
# machine's glibc, where they run, has it. The shipped programs carry the runtime statically
# instead, with cli/portable/glibc_floor.c, and scripts/linux-release.sh checks what they ask for.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--allow-shlib-undefined")

find_package(Threads REQUIRED)
function(velnor_static_library target file)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${deps}/lib/${file})
  target_include_directories(${target} SYSTEM INTERFACE ${deps}/include)
endfunction()
velnor_static_library(OpenSSL::Crypto libcrypto.a)
target_link_libraries(OpenSSL::Crypto INTERFACE ${CMAKE_DL_LIBS} Threads::Threads)
velnor_static_library(OpenSSL::SSL libssl.a)
target_link_libraries(OpenSSL::SSL INTERFACE OpenSSL::Crypto)
velnor_static_library(velnor_zlib libz.a)
velnor_static_library(CURL::libcurl libcurl.a)
target_compile_definitions(CURL::libcurl INTERFACE CURL_STATICLIB)
target_link_libraries(CURL::libcurl INTERFACE OpenSSL::SSL velnor_zlib Threads::Threads)
velnor_static_library(velnor_utf8proc libutf8proc.a)
target_compile_definitions(velnor_utf8proc INTERFACE UTF8PROC_STATIC)

# The two header-only JSON libraries, reached through a folder of links to them: the compilers of
# the portable build search no folder of this machine's (scripts/portable-sysroot.sh), whose C
# headers are of another C library.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(velnor_rapidjson INTERFACE)
set(velnor_json_headers ${CMAKE_BINARY_DIR}/json-headers)
file(MAKE_DIRECTORY ${velnor_json_headers})
file(CREATE_LINK /usr/include/nlohmann ${velnor_json_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/rapidjson ${velnor_json_headers}/rapidjson SYMBOLIC)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${velnor_json_headers})
target_include_directories(velnor_rapidjson SYSTEM INTERFACE ${velnor_json_headers})

# The keychain code needs libsecret's and GLib's headers only. They are the same for every
# architecture but GLib's glibconfig.h, which portable-deps.sh takes from Debian's package for a
# cross-built one: pkg-config is pointed at a description of the headers made here.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND pkg-config --modversion libsecret-1 OUTPUT_VARIABLE libsecret_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(velnor_pkgconfig ${CMAKE_BINARY_DIR}/pkgconfig)
  file(WRITE ${velnor_pkgconfig}/libsecret-1.pc
       "Name: libsecret-1\nDescription: libsecret's headers, for ${CMAKE_SYSTEM_PROCESSOR}\n"
       "Version: ${libsecret_version}\nLibs:\n"
       "Cflags: -I/usr/include/libsecret-1 -I/usr/include/glib-2.0 -I${deps}/glib/include\n")
  set(ENV{PKG_CONFIG_LIBDIR} ${velnor_pkgconfig})
endif()
find_package(PkgConfig REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/CheckTlsLibrary.cmake)

# The programs, once their libraries exist. Each carries cli/portable/glibc_floor.c, the few
# symbols the static C++ runtime asks of a newer C library than the one they are linked against.
# It is an object of the program's own, not an archive member, so that the runtime's archives,
# which come after it on the linker's line, find its symbols. With VELNOR_TEST_CA_PEM the two
# programs the trusted-roots tests start beside velnor are made too, as the Linux test build makes
# them: one that also trusts the Linux test build's CA (the tests issue their servers'
# certificates from it) and one without a single root.
enable_language(C)
set(VELNOR_TEST_CA_PEM "" CACHE FILEPATH "The test CA made by the Linux test build (cli/tests/test-ca.pem)")
function(velnor_portable_programs)
  set(floor ${PROJECT_SOURCE_DIR}/cli/portable/glibc_floor.c)
  # The roots' indexer, made in cli/ too, takes the C++ runtime statically as velnor does.
  target_sources(velnor PRIVATE ${floor})
  target_sources(velnor_make_root_index PRIVATE ${floor})
  if(NOT VELNOR_TEST_CA_PEM)
    return()
  endif()
  velnor_trusted_roots(velnor_test_root_index ${VELNOR_CA_BUNDLE} ${VELNOR_TEST_CA_PEM})
  add_executable(velnor_test_roots ${PROJECT_SOURCE_DIR}/cli/src/main/main.cpp ${floor})
  target_link_libraries(velnor_test_roots PRIVATE velnor_cli velnor_test_root_index)
  add_executable(velnor_no_roots ${PROJECT_SOURCE_DIR}/cli/src/main/main.cpp
                                 ${PROJECT_SOURCE_DIR}/cli/tests/fixtures/no_roots.cpp ${floor})
  target_include_directories(velnor_no_roots PRIVATE ${PROJECT_SOURCE_DIR}/cli/src)
  target_link_libraries(velnor_no_roots PRIVATE velnor_cli)
  foreach(program velnor_test_roots velnor_no_roots)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endforeach()
endfunction()
