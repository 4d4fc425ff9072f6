# Cross-builds for 64-bit ARM Linux with Debian's cross tool chain (crossbuild-essential-arm64):
#   cmake -S . -B build-portable-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DVELNOR_PORTABLE=ON -DVELNOR_PORTABLE_DEPS=$(scripts/portable-deps.sh aarch64)
# The programs the build runs itself (the index of the compiled-in roots) run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The portable program names the compilers of its C library's folder (scripts/portable-sysroot.sh)
# with -DCMAKE_C_COMPILER and -DCMAKE_CXX_COMPILER.
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(VELNOR_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELNOR_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
