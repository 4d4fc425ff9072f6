# Stops the configuration when the libcurl found runs on another TLS library than the OpenSSL found:
# velnor gives libcurl's TLS context its trusted roots through OpenSSL, which with another library
# is undefined behaviour at the first HTTPS request. It matters most on macOS, where the system's
# libcurl is built on LibreSSL or Secure Transport. The check runs the libraries it names, so it
# is skipped when cross-compiling.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

try_run(velnor_tls_check_run velnor_tls_check_compiled
  ${CMAKE_BINARY_DIR}/tls_library_check ${CMAKE_CURRENT_LIST_DIR}/tls_library_check.cpp
  LINK_LIBRARIES CURL::libcurl OpenSSL::Crypto
  COMPILE_OUTPUT_VARIABLE velnor_tls_check_build
  RUN_OUTPUT_VARIABLE velnor_tls_check_said)
if(NOT velnor_tls_check_compiled)
  message(FATAL_ERROR "Could not build the check that libcurl uses OpenSSL:\n${velnor_tls_check_build}")
endif()
if(NOT velnor_tls_check_run EQUAL 0)
  message(FATAL_ERROR
    "libcurl does not use the OpenSSL that velnor is built with:\n${velnor_tls_check_said}"
    "Point the build at a libcurl built on that OpenSSL (on macOS: brew install curl, or "
    "-DCURL_ROOT=<its prefix>).")
endif()
message(STATUS "libcurl uses OpenSSL, as velnor does")
