# Shared by the two mingw-w64 toolchain files; TELK_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
if(TELK_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${TELK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TELK_MINGW_TRIPLE}-windres)

# Libraries and headers of the target only; the build host's /usr/include would shadow the
# Windows C library's headers.
# A prefix given on CMAKE_PREFIX_PATH (Qt built for Windows) is a root of the target's too.
set(CMAKE_FIND_ROOT_PATH /usr/${TELK_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the threads library linked in: a program or driver library runs
# from its own folder without the compiler's DLLs beside it or on PATH, and a driver library
# loaded with the safe search order finds every dependency.
# Hardened as the system's own binaries are: loaded at a random address (on 64-bit anywhere in
# the address space) and no code run from data. Recent linkers do this unasked; older ones and
# other builds of binutils do not, so it is asked for (tests/packaging/CheckPeHardening.cmake
# reads it back).
set(telk_mingw_link "-static -Wl,--dynamicbase -Wl,--nxcompat")
if(TELK_MINGW_TRIPLE MATCHES "^x86_64")
  string(APPEND telk_mingw_link " -Wl,--high-entropy-va")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${telk_mingw_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${telk_mingw_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${telk_mingw_link}")
