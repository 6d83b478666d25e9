# Cross-compiles 64-bit Windows programs on Linux with MinGW-w64's GCC and
# runs them under Wine.
# The posix thread variant: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
