# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC. The posix thread
# model is the one whose libstdc++ has std::thread and std::mutex, which Qt 6 needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(porumuMingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${porumuMingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${porumuMingw}-g++-posix)
set(CMAKE_RC_COMPILER ${porumuMingw}-windres)

# Headers and libraries come from the MinGW sysroot (and Qt's prefix, which Qt's
# own toolchain adds); programs that run during the build come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${porumuMingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
