# Release build for Windows x86: the x86 toolchain with the win32 thread model, which
# links no threads library into the program (about 25 kB less). The Windows host code
# starts its threads with CreateThread; shipped code must not use std::thread or
# std::mutex, which this model lacks (the tests, which need them, use the posix model).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-x86.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
