# Cross-compiles the same 64-bit Windows programs with Debian's Clang and
# its linker, lld: the MinGW-w64 headers and import libraries, and the C++
# library of MinGW-w64's posix GCC, which Clang does not find by itself.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)

file(GLOB gcc_dirs /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
list(GET gcc_dirs 0 gcc_dir)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${gcc_dir}/include/c++ \
-isystem ${gcc_dir}/include/c++/x86_64-w64-mingw32 -isystem ${gcc_dir}/include/c++/backward")
# libstdc++ and libgcc from there, with the thread library they use. The
# compile flags come to the link as well, where -nostdinc++ means nothing.
set(link_flags "-fuse-ld=lld -L${gcc_dir} -pthread -Wno-unused-command-line-argument")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")

include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
