# A toolchain file that makes CMake configure velnor as for macOS on this Linux machine, for
# scripts/apple-check.sh: the project's own CMake logic then chooses the sources a Mac compiles,
# and its compile_commands.json lists them. Nothing is built with it. The libraries are found as
# header-only stand-ins (apple/find-modules) over this machine's headers.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_CXX_COMPILER clang++-16)
# No Apple linker here: CMake must not try to link a test program.
set(CMAKE_CXX_COMPILER_WORKS TRUE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/find-modules)
# The Homebrew look-ups have nothing to find here.
set(CURL_ROOT ${CMAKE_CURRENT_LIST_DIR}/find-modules)
set(OPENSSL_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/find-modules)
# Headers and pkg-config files are this machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
