# scripts/apple-check.sh only: libcurl as a target of headers alone, this machine's.
file(GLOB multiarch_includes /usr/include/*-linux-gnu)
find_path(CURL_INCLUDE_DIR curl/curl.h PATHS /usr/include ${multiarch_includes} REQUIRED)
set(CURL_FOUND TRUE)
add_library(CURL::libcurl INTERFACE IMPORTED)
target_include_directories(CURL::libcurl SYSTEM INTERFACE ${CURL_INCLUDE_DIR})
