# 32-bit Windows with Debian's mingw-w64 (the -posix compilers: std::thread and std::mutex).
# The bitness of the carrier's driver library.
set(TELK_MINGW_TRIPLE i686-w64-mingw32)
set(TELK_MINGW_OTHER_CXX x86_64-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
