# The libraries of the Windows build. libcurl (with Schannel and zlib) and utf8proc are static
# builds made by scripts/windows-deps.sh, which prints the folder to pass as VELNOR_WINDOWS_DEPS;
# zlib comes from Debian's libz-mingw-w64-dev; the JSON libraries are headers only.
set(VELNOR_WINDOWS_DEPS "" CACHE PATH
    "Folder with include/ and lib/ of the static libcurl and utf8proc (scripts/windows-deps.sh)")
if(NOT EXISTS "${VELNOR_WINDOWS_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "Pass -DVELNOR_WINDOWS_DEPS=$(scripts/windows-deps.sh)")
endif()

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION ${VELNOR_WINDOWS_DEPS}/lib/libcurl.a)
target_include_directories(CURL::libcurl SYSTEM INTERFACE ${VELNOR_WINDOWS_DEPS}/include)
target_compile_definitions(CURL::libcurl INTERFACE CURL_STATICLIB)
# The static zlib by its file name: the plain -lz would take the DLL's import library.
target_link_libraries(CURL::libcurl INTERFACE /usr/x86_64-w64-mingw32/lib/libz.a ws2_32 crypt32
                                              secur32 bcrypt advapi32)

add_library(velnor_utf8proc STATIC IMPORTED)
set_target_properties(velnor_utf8proc PROPERTIES IMPORTED_LOCATION ${VELNOR_WINDOWS_DEPS}/lib/libutf8proc.a)
target_include_directories(velnor_utf8proc SYSTEM INTERFACE ${VELNOR_WINDOWS_DEPS}/include)
target_compile_definitions(velnor_utf8proc INTERFACE UTF8PROC_STATIC)

# The cross compiler does not search /usr/include, and must not: the system's own C headers there
# are for Linux. The two header-only JSON libraries are reached through a folder of links to them.
set(velnor_json_headers ${CMAKE_BINARY_DIR}/json-headers)
file(MAKE_DIRECTORY ${velnor_json_headers})
file(CREATE_LINK /usr/include/nlohmann ${velnor_json_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/rapidjson ${velnor_json_headers}/rapidjson SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${velnor_json_headers})
add_library(velnor_rapidjson INTERFACE)
target_include_directories(velnor_rapidjson SYSTEM INTERFACE ${velnor_json_headers})

# One program that needs no DLL but Windows' own: the C and C++ runtimes and winpthreads linked in.
add_link_options(-static)
