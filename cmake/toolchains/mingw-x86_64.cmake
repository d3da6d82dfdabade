# 64-bit Windows with Debian's mingw-w64 (the -posix compilers: std::thread and std::mutex).
set(TELK_MINGW_TRIPLE x86_64-w64-mingw32)
# The compiler of the other bitness builds the tests' wrong-bitness stand-in library.
set(TELK_MINGW_OTHER_CXX i686-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
