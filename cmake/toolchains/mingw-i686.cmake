# 32-bit Windows with Debian's mingw-w64 (the -posix compilers: std::thread and std::mutex).
# The bitness of the carrier's driver library.
set(TELK_MINGW_TRIPLE i686-w64-mingw32)
set(TELK_MINGW_OTHER_CXX x86_64-w64-mingw32-g++-posix)
# The 32-bit C runtime's time_t is 32 bits unless asked otherwise, and mktime() fails past
# January 2038 (a journal's --until 2999-01-01 was refused); msvcrt.dll's 64-bit time functions
# serve the same calls.
set(CMAKE_C_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
set(CMAKE_CXX_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
